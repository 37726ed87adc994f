#include "cli/Io.h"

#include <unistd.h>

#include <optional>
#include <string>

#include <new>

#include "platform/bitmap/TBitmap.h"
#include "platform/file/File.h"
#include "platform/text/Utf8.h"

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
  if (const auto* file = dynamic_cast<const EFileError*>(&error)) {
    return std::string("cannot ") + ActionVerb(file->Action()) + " the file: " + file->Reason() +
           (file->OldLost() ? "; the old file was damaged" : "");
  }
  if (const auto* picture = dynamic_cast<const EBitmapError*>(&error)) return picture->Reason();
  if (dynamic_cast<const std::bad_alloc*>(&error)) return "there is not enough memory to complete the command";
  return error.what();
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const std::optional<char32_t> c = NextUtf8(text, at);
    if (!c) ++at;
    if (!c || *c < 0x20 || (*c >= 0x7F && *c < 0xA0)) {
      out += '?';
    } else {
      out.append(text.substr(start, at - start));
    }
  }
  return out;
}

std::string Quoted(std::string_view name) {
  // Appended in place: GCC 12 wrongly warns (-Wrestrict) about "'" + std::string&& at -O2.
  std::string quoted = "'";
  quoted += Printable(name);
  quoted += '\'';
  return quoted;
}

void ReportError(std::string_view message) {
  std::string line = "velkast-cli: " + Printable(message) + '\n';
  try {
    WriteFully(STDERR_FILENO, line.data(), line.size(), "standard error");
  } catch (const EFileError&) {
    // Nowhere is left to report it.
  }
}

}  // namespace velkast::cli
