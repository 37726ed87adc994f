#pragma once

#include <string_view>

#include "cli/ExitCodes.h"

namespace velkast::cli {

// Writes to standard output; a failure ends the program with kExitWrite.
void WriteStdout(std::string_view data);

// The failure of writing to standard output, ending the program with kExitWrite.
CliError StdoutError(int errorNumber);

// One line "velkast-cli: <message>" on standard error.
void ReportError(std::string_view message);

}  // namespace velkast::cli
