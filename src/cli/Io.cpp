#include "cli/Io.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include <new>

#include "platform/bitmap/TBitmap.h"
#include "platform/file/File.h"

namespace velkast::cli {

void WriteStdout(std::string_view data) {
  try {
    WriteFully(STDOUT_FILENO, data.data(), data.size(), "standard output");
  } catch (const EFileError& error) {
    throw StdoutError(error.ErrorNumber());
  }
}

CliError StdoutError(int errorNumber) {
  return CliError(kExitWrite, "cannot write to standard output: " + ErrorText(errorNumber));
}

std::string Reason(const std::exception& error) {
  if (const auto* file = dynamic_cast<const EFileError*>(&error))
    return std::string("cannot ") + ActionVerb(file->Action()) + " the file: " + file->Reason();
  if (const auto* picture = dynamic_cast<const EBitmapError*>(&error)) return picture->Reason();
  if (dynamic_cast<const std::bad_alloc*>(&error)) return "there is not enough memory to complete the command";
  return error.what();
}

void ReportError(std::string_view message) {
  std::string line = "velkast-cli: ";
  line.append(message);
  // Keep the report on one line whatever a file name or system message holds.
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::replace(line.begin(), line.end(), '\r', ' ');
  line += '\n';
  try {
    WriteFully(STDERR_FILENO, line.data(), line.size(), "standard error");
  } catch (const EFileError&) {
    // Nowhere is left to report it.
  }
}

}  // namespace velkast::cli
