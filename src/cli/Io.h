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
// "cannot read the file: REASON" (with "; the old file was damaged" where a file written
// in place lost its old content), for a picture its reason, for a lack of memory that.
std::string Reason(const std::exception& error);

// `text` with every control character (C0, DEL, C1: ESC and CSI among them, a line break
// too) and every byte that is not well-formed UTF-8 shown as "?", as ls shows such names
// at a terminal, so that a file's name can neither move the cursor nor recolour the
// terminal nor split the line.
std::string Printable(std::string_view text);
// A name in a line: through Printable, between single quotes.
std::string Quoted(std::string_view name);

// One line "velkast-cli: <message>" on standard error, through Printable.
void ReportError(std::string_view message);

}  // namespace velkast::cli
