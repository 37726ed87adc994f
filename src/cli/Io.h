#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "cli/ExitCodes.h"

namespace velkast::cli {

// Writes to standard output; a failure ends the program with kExitWrite.
void WriteStdout(std::string_view data);

// The failure of writing to standard output, ending the program with kExitWrite.
CliError StdoutError(int errorNumber);

// Why a command failed, in the command line's words, to follow "PATH: ": for a file
// "cannot read the file: REASON", for a picture its reason, for a lack of memory that.
std::string Reason(const std::exception& error);

// One line "velkast-cli: <message>" on standard error.
void ReportError(std::string_view message);

}  // namespace velkast::cli
