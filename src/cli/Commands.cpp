#include "cli/Commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "cli/Io.h"
#include "cli/Json.h"
#include "codec/Carrier.h"
#include "platform/bitmap/TBitmap.h"
#include "platform/file/File.h"
#include "platform/file/SafeFile.h"

namespace velkast::cli {
namespace {

constexpr const char* kTooSmall = "Selected Bitmap is too small for a buried message.";

// A failure tied to one file: "FILE: message".
[[noreturn]] void Fail(ExitCode code, const std::string& path, const std::string& message) {
  throw CliError(code, path + ": " + message);
}

// Loads a bitmap and refuses one smaller than the carrier's minimum of 10 x 4. Returns
// why it cannot be used, or nothing when `bitmap` holds it.
std::optional<std::string> TryLoad(const std::string& path, TBitmap& bitmap) {
  try {
    bitmap.LoadFromFile(path);
  } catch (const std::exception& e) {
    return e.what();
  }
  if (!IsCarrierSize(bitmap.Width(), bitmap.Height())) return kTooSmall;
  return std::nullopt;
}

TBitmap LoadCarrierSized(const std::string& path) {
  TBitmap bitmap;
  if (const auto error = TryLoad(path, bitmap)) Fail(kExitUsage, path, *error);
  return bitmap;
}

struct Probe {
  int width = 0;
  int height = 0;
  TPixelFormat format = TPixelFormat::pfDevice;
  bool carrier = false;
  std::int32_t storedLength = 0;  // only with the marker
  bool plausible = false;         // only with the marker
  std::int32_t capacity = 0;
};

Probe ProbeBitmap(const TBitmap& bitmap) {
  Probe p;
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
  line += ",\"format\":" + JsonString(PixelFormatName(p.format));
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
  field("format", PixelFormatName(p.format));
  field("carrier", p.carrier ? "yes" : "no");
  if (p.carrier) {
    field("stored length", std::to_string(p.storedLength));
    field("plausible", p.plausible ? "yes" : "no");
  }
  field("capacity", std::to_string(p.capacity));
  return text;
}

// The message of `hide`, read from --text, --file or standard input. Refuses one longer
// than `capacity`: a regular file by its size, unread; a stream once capacity + 1 bytes
// have come, so that an endless one (/dev/zero, `yes |`) ends at once.
std::string ReadMessage(const Invocation& inv, std::int32_t capacity) {
  const auto limit = static_cast<std::size_t>(capacity);
  const auto tooLong = [capacity](const std::string& size) {
    throw CliError(kExitUsage, "message is " + size + " bytes; this bitmap holds at most " +
                                   std::to_string(capacity));
  };
  if (inv.text) {
    if (inv.text->size() > limit) tooLong(std::to_string(inv.text->size()));
    return *inv.text;
  }
  FileDescriptor file;
  int fd = STDIN_FILENO;
  std::string name = "standard input";
  if (inv.messageFile) {
    name = *inv.messageFile;
    try {
      file = OpenFile(name, O_RDONLY);
    } catch (const EFileError& e) {
      Fail(kExitUsage, name, "cannot open the message file: " + ErrorText(e.ErrorNumber()));
    }
    fd = file.Get();
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);  // standard input may be part-read already
    const auto size = static_cast<std::uint64_t>(st.st_size - std::clamp<off_t>(at, 0, st.st_size));
    if (size > limit) tooLong(std::to_string(size));
  }
  std::string bytes(limit + 1, '\0');
  try {
    bytes.resize(ReadUpTo(fd, bytes.data(), bytes.size(), name));
  } catch (const EFileError& e) {
    Fail(kExitUsage, name, "cannot read the message: " + ErrorText(e.ErrorNumber()));
  }
  if (bytes.size() > limit) tooLong("more than " + std::to_string(capacity));
  return bytes;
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
    if (const auto error = TryLoad(path, bitmap)) {
      result = kExitUsage;
      ReportError(path + ": " + *error);
      if (inv.json) {
        WriteStdout("{\"file\":" + JsonString(path) + ",\"error\":" + JsonString(*error) + "}\n");
      }
      continue;
    }
    const Probe p = ProbeBitmap(bitmap);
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
  if (!inv.text) RefuseSameFile(inv.messageFile, output);
  const TBitmap cover = LoadCarrierSized(coverPath);
  const int W = cover.Width();
  const int H = cover.Height();

  TBitmap carrier;
  carrier.AssignAs24Bit(cover);
  const std::int32_t capacity = ComputeMaxMessageLength(W, H);
  const std::string message = PadToTriplets(ReadMessage(inv, capacity));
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
    carrier.SaveToFile(outPath);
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
  const std::string message = ExtractPayload(bitmap, W, H, length);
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
