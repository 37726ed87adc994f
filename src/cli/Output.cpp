#include "cli/Output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <exception>

#include "cli/ExitCodes.h"
#include "cli/Io.h"
#include "platform/file/SafeFile.h"

namespace velkast::cli {

std::optional<std::string> OutputFile(const std::string& path) {
  if (path.empty()) throw CliError(kExitUsage, "the output path is empty");
  return path == "-" ? std::nullopt : std::optional<std::string>(path);
}

void WriteOutput(const std::optional<std::string>& output, std::string_view data) {
  if (!output) {
    WriteStdout(data);
    return;
  }
  try {
    WriteFileSafely(*output, data.data(), data.size());
  } catch (const std::exception& e) {
    Fail(kExitWrite, *output, Reason(e));
  }
}

void RefuseSameFile(const std::optional<std::string>& input, const std::optional<std::string>& output) {
  const auto find = [](const std::optional<std::string>& path, int stream, struct stat& st) {
    return (path ? ::stat(path->c_str(), &st) : ::fstat(stream, &st)) == 0 && S_ISREG(st.st_mode);
  };
  struct stat in {};
  struct stat out {};
  if (find(input, STDIN_FILENO, in) && find(output, STDOUT_FILENO, out) && in.st_dev == out.st_dev &&
      in.st_ino == out.st_ino) {
    throw CliError(kExitUsage, Quoted(input.value_or("standard input")) + " and " +
                                   Quoted(output.value_or("standard output")) + " are the same file");
  }
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace velkast::cli
