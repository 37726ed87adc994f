#pragma once

#include <stdexcept>
#include <string>

namespace velkast::cli {

enum ExitCode : int {
  kExitOk = 0,
  kExitNoMessage = 1,  // no marker row, or a stored length that is not plausible
  kExitUsage = 2,      // bad usage or unusable input
  kExitWrite = 3,      // the output cannot be written
  kExitNotOpened = 4,  // the passphrase does not open a sealed message, or it was altered
};

// A failure that ends the program: what() is the one line shown after "velkast-cli: ".
class CliError : public std::runtime_error {
 public:
  CliError(ExitCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
  ExitCode Code() const noexcept { return code_; }

 private:
  ExitCode code_;
};

// A failure tied to one file: "FILE: reason".
[[noreturn]] inline void Fail(ExitCode code, const std::string& path, const std::string& reason) {
  throw CliError(code, path + ": " + reason);
}

}  // namespace velkast::cli
