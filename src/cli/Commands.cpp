#include "cli/Commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "cli/Io.h"
#include "cli/Json.h"
#include "cli/MessageText.h"
#include "cli/Picture.h"
#include "codec/Carrier.h"
#include "platform/bitmap/TBitmap.h"
#include "platform/file/File.h"
#include "platform/file/SafeFile.h"
#include "platform/text/Cp1252.h"

namespace velkast::cli {
namespace {

// A message about the file `path` in the command line's words, to follow "FILE: ": the
// file's name is dropped from it (the line names it once, in front), and it reads as a
// clause, without a capital or a full stop.
std::string AboutFile(const std::string& path, std::string message) {
  if (const std::size_t at = message.find(" \"" + path + "\""); at != std::string::npos)
    message.erase(at, path.size() + 3);
  if (!message.empty() && message.back() == '.') message.pop_back();
  if (message.size() > 1 && std::isupper(static_cast<unsigned char>(message[0])) &&
      std::islower(static_cast<unsigned char>(message[1])))
    message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
  return message;
}

// A failure tied to one file: "FILE: message".
[[noreturn]] void Fail(ExitCode code, const std::string& path, const std::string& message) {
  throw CliError(code, path + ": " + AboutFile(path, message));
}

struct LoadError {
  std::string message;
  bool sized = false;  // the bitmap was read: its size is known
  int width = 0;
  int height = 0;
};

// Loads a BMP or PNG picture and refuses one smaller than the carrier's minimum. Returns
// why it cannot be used, or nothing when `bitmap` holds it (and `png` the header of a
// PNG file).
std::optional<LoadError> TryLoad(const std::string& path, TBitmap& bitmap, std::optional<TPngFormat>* png = nullptr) {
  try {
    const std::optional<TPngFormat> format = LoadPicture(path, bitmap);
    if (png) *png = format;
  } catch (const std::exception& e) {
    return LoadError{AboutFile(path, e.what())};
  }
  const int W = bitmap.Width();
  const int H = bitmap.Height();
  if (IsCarrierSize(W, H)) return std::nullopt;
  return LoadError{std::to_string(W) + " x " + std::to_string(H) + " pixels is too small to carry a message (at least " +
                       std::to_string(MinCarrierWidth) + " x " + std::to_string(MinCarrierHeight) + ")",
                   true, W, H};
}

TBitmap LoadCarrierSized(const std::string& path) {
  TBitmap bitmap;
  if (const auto error = TryLoad(path, bitmap)) Fail(kExitUsage, path, error->message);
  return bitmap;
}

struct Probe {
  int width = 0;
  int height = 0;
  TPixelFormat format = TPixelFormat::pfDevice;
  std::optional<TPngFormat> png;  // for a PNG file, whose pixels are held as 24-bit ones
  bool carrier = false;
  std::int32_t storedLength = 0;  // only with the marker
  bool plausible = false;         // only with the marker
  std::int32_t capacity = 0;
};

Probe ProbeBitmap(const TBitmap& bitmap, const std::optional<TPngFormat>& png) {
  Probe p;
  p.png = png;
  p.width = bitmap.Width();
  p.height = bitmap.Height();
  p.format = bitmap.PixelFormat();
  // Only a 24-bit bitmap can carry the marker; no pixel of any other is read.
  p.carrier = p.format == TPixelFormat::pf24bit && HasMarker(bitmap, p.width);
  if (p.carrier) {
    p.storedLength = ReadLengthHeader(bitmap);
    p.plausible = IsPlausibleLength(p.storedLength, p.width, p.height);
  }
  p.capacity = ComputeMaxMessageLength(p.width, p.height);
  return p;
}

std::string ProbeJson(const std::string& path, const Probe& p) {
  std::string line = "{\"file\":" + JsonString(path);
  line += ",\"width\":" + std::to_string(p.width);
  line += ",\"height\":" + std::to_string(p.height);
  line += ",\"format\":" + JsonString(p.png ? "png" : PixelFormatName(p.format));
  if (p.png) {
    line += ",\"colour_type\":" + JsonString(PngColourTypeName(p.png->colourType));
    line += ",\"bit_depth\":" + std::to_string(p.png->bitDepth);
  }
  line += std::string(",\"carrier\":") + (p.carrier ? "true" : "false");
  line += ",\"stored_length\":" + (p.carrier ? std::to_string(p.storedLength) : std::string("null"));
  line += std::string(",\"plausible\":") + (p.carrier ? (p.plausible ? "true" : "false") : "null");
  line += ",\"capacity\":" + std::to_string(p.capacity);
  line += "}\n";
  return line;
}

std::string ProbeText(const std::string& path, const Probe& p) {
  std::string text = path + ":\n";
  const auto field = [&text](const char* name, const std::string& value) {
    std::string label = std::string(name) + ":";
    label.resize(16, ' ');
    text += "  " + label + value + "\n";
  };
  field("width", std::to_string(p.width));
  field("height", std::to_string(p.height));
  field("format", p.png ? "png" : PixelFormatName(p.format));
  if (p.png) {
    field("colour type", PngColourTypeName(p.png->colourType));
    field("bit depth", std::to_string(p.png->bitDepth));
  }
  field("carrier", p.carrier ? "yes" : "no");
  if (p.carrier) {
    field("stored length", std::to_string(p.storedLength));
    field("plausible", p.plausible ? "yes" : "no");
  }
  field("capacity", std::to_string(p.capacity));
  return text;
}

struct GivenMessage {
  std::string bytes;                  // the message, when `whole`
  bool whole = true;                  // false: longer than the limit, not (all) read
  std::optional<std::uint64_t> size;  // its length in bytes, where known
  std::string file;                   // the message file's name; empty for --text and standard input
};

// The message of `hide` as given: --text, --file (standard input for "-") or standard
// input. One longer than `limit` bytes is not kept: a regular file is measured by its
// size, unread; a stream is read no further than limit + 1 bytes, so that an endless one
// (/dev/zero, `yes |`) ends at once.
GivenMessage ReadMessage(const Invocation& inv, std::size_t limit) {
  GivenMessage given;
  if (inv.text) {
    given.bytes = *inv.text;
    given.size = given.bytes.size();
    return given;
  }
  FileDescriptor file;
  int fd = STDIN_FILENO;
  std::string name = "standard input";
  if (inv.messageFile && *inv.messageFile != "-") {
    name = given.file = *inv.messageFile;
    try {
      file = OpenFile(name, O_RDONLY);
    } catch (const EFileError& e) {
      Fail(kExitUsage, name, "cannot open the message file: " + ErrorText(e.ErrorNumber()));
    }
    fd = file.Get();
  } else if (::isatty(fd)) {
    // Someone at a terminal may be waiting for a prompt.
    ReportError("reading the message from standard input until end of file (Ctrl+D)");
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);  // standard input may be part-read already
    given.size = static_cast<std::uint64_t>(st.st_size - std::clamp<off_t>(at, 0, st.st_size));
    if (*given.size > limit) {
      given.whole = false;
      return given;
    }
  }
  given.bytes.assign(limit + 1, '\0');
  try {
    given.bytes.resize(ReadUpTo(fd, given.bytes.data(), given.bytes.size(), name));
  } catch (const EFileError& e) {
    Fail(kExitUsage, name, "cannot read the message: " + ErrorText(e.ErrorNumber()));
  }
  given.whole = given.bytes.size() <= limit;
  given.size = given.whole ? std::optional<std::uint64_t>(given.bytes.size()) : std::nullopt;
  return given;
}

[[noreturn]] void TooLong(const std::string& size, std::int32_t capacity) {
  throw CliError(kExitUsage, "message is " + size + "; this bitmap holds at most " + std::to_string(capacity));
}

// The bytes `hide` stores: with --binary the message as given, otherwise its UTF-8 text
// in Windows-1252. Refuses a message longer than `capacity` bytes.
std::string MessageToStore(const Invocation& inv, std::int32_t capacity) {
  const auto limit = static_cast<std::size_t>(capacity);
  const std::string most = std::to_string(capacity);
  if (inv.binary) {
    GivenMessage given = ReadMessage(inv, limit);
    if (given.whole && given.bytes.size() <= limit) return std::move(given.bytes);
    TooLong(given.size ? std::to_string(*given.size) + " bytes" : "more than " + most + " bytes", capacity);
  }
  // No character of Windows-1252 takes more than 3 bytes of UTF-8, so a longer input is
  // too long unread; a shorter one is counted in characters. --text is kept whole.
  const GivenMessage given = ReadMessage(inv, 3 * limit);
  if (!given.whole) {
    TooLong("more than " + most + " characters" + (given.size ? " (" + std::to_string(*given.size) + " bytes)" : ""),
            capacity);
  }
  std::string stored = MessageFromUtf8(given.bytes, given.file);
  if (stored.size() > limit) TooLong(std::to_string(stored.size()) + " characters", capacity);
  return stored;
}

// A regular file that a command reads must not be the one it writes: refused before
// anything is written, as cp does. No path means the standard stream.
void RefuseSameFile(const std::optional<std::string>& input, const std::optional<std::string>& output) {
  const auto find = [](const std::optional<std::string>& path, int stream, struct stat& st) {
    return (path ? ::stat(path->c_str(), &st) : ::fstat(stream, &st)) == 0 && S_ISREG(st.st_mode);
  };
  struct stat in {};
  struct stat out {};
  if (find(input, STDIN_FILENO, in) && find(output, STDOUT_FILENO, out) && in.st_dev == out.st_dev &&
      in.st_ino == out.st_ino) {
    throw CliError(kExitUsage, "'" + input.value_or("standard input") + "' and '" +
                                   output.value_or("standard output") + "' are the same file");
  }
}

// The file an output path names; "-" stands for standard output. An empty path is refused
// before anything is read or written.
std::optional<std::string> OutputFile(const std::string& path) {
  if (path.empty()) throw CliError(kExitUsage, "the output path is empty");
  return path == "-" ? std::nullopt : std::optional<std::string>(path);
}

}  // namespace

ExitCode RunProbe(const Invocation& inv) {
  ExitCode result = kExitOk;
  bool first = true;
  for (const std::string& path : inv.files) {
    TBitmap bitmap;
    std::optional<TPngFormat> png;
    if (const auto error = TryLoad(path, bitmap, &png)) {
      result = kExitUsage;
      ReportError(path + ": " + error->message);
      if (inv.json) {
        std::string line = "{\"file\":" + JsonString(path) + ",\"error\":" + JsonString(error->message);
        if (error->sized) line += ",\"width\":" + std::to_string(error->width) + ",\"height\":" + std::to_string(error->height);
        WriteStdout(line + "}\n");
      }
      continue;
    }
    const Probe p = ProbeBitmap(bitmap, png);
    if (inv.json) {
      WriteStdout(ProbeJson(path, p));
    } else {
      if (!first) WriteStdout("\n");
      WriteStdout(ProbeText(path, p));
      first = false;
    }
  }
  return result;
}

ExitCode RunHide(const Invocation& inv) {
  const std::string& coverPath = inv.files[0];
  const std::string& outPath = inv.files[1];
  const std::optional<std::string> output = OutputFile(outPath);
  // Hiding into the cover itself is allowed: it is read whole before the carrier replaces it.
  if (!inv.text) RefuseSameFile(inv.messageFile == "-" ? std::nullopt : inv.messageFile, output);
  const TBitmap cover = LoadCarrierSized(coverPath);
  const int W = cover.Width();
  const int H = cover.Height();

  TBitmap carrier;
  try {
    carrier.AssignAs24Bit(cover);
  } catch (const EBitmapError& e) {
    Fail(kExitUsage, coverPath, e.what());
  }
  const std::int32_t capacity = ComputeMaxMessageLength(W, H);
  const std::string message = PadToTriplets(MessageToStore(inv, capacity));
  WriteCarrier(carrier, W, H, message);
  if (!output) {
    try {
      SafeFileWriter out(STDOUT_FILENO, "standard output");
      carrier.SaveTo(out);
      out.Commit();
    } catch (const EFileError& e) {
      throw StdoutError(e.ErrorNumber());
    }
    return kExitOk;
  }
  try {
    SavePicture(carrier, outPath);
  } catch (const std::exception& e) {
    Fail(kExitWrite, outPath, e.what());
  }
  return kExitOk;
}

ExitCode RunExtract(const Invocation& inv) {
  const std::string& path = inv.files[0];
  const std::optional<std::string> output = inv.output ? OutputFile(*inv.output) : std::nullopt;
  RefuseSameFile(path, output);
  const TBitmap bitmap = LoadCarrierSized(path);
  const int W = bitmap.Width();
  const int H = bitmap.Height();
  if (bitmap.PixelFormat() != TPixelFormat::pf24bit) {
    Fail(kExitNoMessage, path,
         std::string("no message: only a 24-bit bitmap can carry one, this one is ") +
             PixelFormatName(bitmap.PixelFormat()));
  }
  if (!HasMarker(bitmap, W)) Fail(kExitNoMessage, path, "no message: the marker row is missing");
  const std::int32_t length = ReadLengthHeader(bitmap);
  if (!IsPlausibleLength(length, W, H)) {
    Fail(kExitNoMessage, path,
         "no message: the stored length " + std::to_string(length) + " is not plausible for " +
             std::to_string(W) + " x " + std::to_string(H) + " pixels");
  }
  const std::string stored = ExtractPayload(bitmap, W, H, length);
  const std::string message = inv.binary ? stored : Cp1252ToUtf8(stored);
  if (!output) {
    WriteStdout(message);
    return kExitOk;
  }
  try {
    WriteFileSafely(*output, message.data(), message.size());
  } catch (const std::exception& e) {
    Fail(kExitWrite, *output, e.what());
  }
  return kExitOk;
}

ExitCode RunCapacity(const Invocation& inv) {
  const TBitmap bitmap = LoadCarrierSized(inv.files[0]);
  WriteStdout(std::to_string(ComputeMaxMessageLength(bitmap.Width(), bitmap.Height())) + "\n");
  return kExitOk;
}

}  // namespace velkast::cli
