#include "cli/Commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "cli/Hide.h"
#include "cli/Io.h"
#include "cli/Json.h"
#include "cli/MessageText.h"
#include "cli/Picture.h"
#include "cli/Probe.h"
#include "platform/seal/SealedBlock.h"
#include "cli/Sealing.h"
#include "codec/Carrier.h"
#include "platform/bitmap/BmpWriter.h"
#include "platform/bitmap/TBitmap.h"
#include "platform/file/File.h"
#include "platform/file/SafeFile.h"
#include "platform/png/Png.h"
#include "platform/text/Cp1252.h"

namespace velkast::cli {
namespace {

// A failure tied to one file: "FILE: reason".
[[noreturn]] void Fail(ExitCode code, const std::string& path, const std::string& reason) {
  throw CliError(code, path + ": " + reason);
}

// Opens a picture and refuses one that cannot be used, as TryOpen does; the refusal ends
// the command.
PictureFile OpenCarrierSized(const std::string& path) {
  std::optional<PictureFile> picture;
  if (const auto error = TryOpen(path, picture)) Fail(kExitUsage, path, error->message);
  return std::move(*picture);
}

// Runs `step`, a step of working on the input picture `path` (reading its pixels, or
// making room for what they hold); its failure ends the command as the input's.
template <typename Step>
auto OnInput(const std::string& path, Step step) -> decltype(step()) {
  try {
    return step();
  } catch (const EBitmapError& e) {
    Fail(kExitUsage, path, Reason(e));
  } catch (const EFileError& e) {
    Fail(kExitUsage, path, Reason(e));
  }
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
  line += std::string(",\"sealed\":") + (p.sealed ? (*p.sealed ? "true" : "false") : "null");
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
  if (p.sealed) field("sealed", *p.sealed ? "yes" : "no");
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
      Fail(kExitUsage, name, "cannot open the message file: " + e.Reason());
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
    Fail(kExitUsage, name, "cannot read the message: " + e.Reason());
  }
  given.whole = given.bytes.size() <= limit;
  given.size = given.whole ? std::optional<std::uint64_t>(given.bytes.size()) : std::nullopt;
  return given;
}

[[noreturn]] void TooLong(const std::string& size, std::int32_t capacity) {
  throw CliError(kExitUsage, "message is " + size + "; this bitmap holds at most " + std::to_string(capacity));
}

// The bytes `hide` stores: with --seal the block that seals the message as given, with
// --binary the message as given, otherwise its UTF-8 text in Windows-1252. Refuses a
// message longer than `capacity` bytes, or than what fits once sealed.
std::string MessageToStore(const Invocation& inv, std::int32_t capacity) {
  if (inv.seal) {
    const GivenMessage given = ReadMessage(inv, LongestMessageToSeal(capacity));
    if (!given.whole) RefuseTooLongToSeal(given.size, capacity);
    return SealGivenMessage(inv, given.bytes, given.file);
  }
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

// Probe's output, a file at a time, and whether every one was probed.
class ProbeOutput {
 public:
  explicit ProbeOutput(const Invocation& inv) : json_(inv.json) {}

  void File(const std::string& path, bool streams = true) {
    const std::variant<Probe, LoadError> answer = ProbeFile(path, streams);
    if (const auto* error = std::get_if<LoadError>(&answer)) {
      Error(path, error->message, error->sized, error->width, error->height);
      return;
    }
    const Probe& p = std::get<Probe>(answer);
    if (json_) {
      WriteStdout(ProbeJson(path, p));
    } else {
      if (!first_) WriteStdout("\n");
      WriteStdout(ProbeText(path, p));
      first_ = false;
    }
  }

  // One line on standard error, and a JSON object with the error and, once the headers
  // were read, the size.
  void Error(const std::string& path, const std::string& message, bool sized = false, int width = 0, int height = 0) {
    failed_ = true;
    ReportError(path + ": " + message);
    if (!json_) return;
    std::string line = "{\"file\":" + JsonString(path) + ",\"error\":" + JsonString(message);
    if (sized) line += ",\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height);
    WriteStdout(line + "}\n");
  }

  ExitCode Result() const { return failed_ ? kExitUsage : kExitOk; }

 private:
  bool json_;
  bool first_ = true;
  bool failed_ = false;
};

// A name probe -r picks up: it ends in ".bmp" or ".png", in any letter case.
// A name that is only the suffix (".png") names a hidden file, not a picture.
bool IsPictureName(const std::string& name) {
  return name.size() > 4 && (EndsInAnyCase(name, ".bmp") || EndsInAnyCase(name, ".png"));
}

// Probes the pictures in a folder and its subfolders, each folder's entries sorted by name
// and a subfolder's pictures in its place. Links to folders are not followed, so no walk
// goes round in a circle; links to files are. Only regular files are read, so a FIFO
// cannot make the walk wait.
void ProbeFolder(const std::string& folder, ProbeOutput& out) {
  namespace fs = std::filesystem;
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(*it);
  }
  if (error) out.Error(folder, "cannot read the folder: " + ErrorText(error.value()));
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path().filename() < b.path().filename(); });
  for (const fs::directory_entry& entry : entries) {
    std::error_code ignored;
    const bool link = entry.is_symlink(ignored);
    const std::string path = entry.path().string();
    if (entry.is_directory(ignored)) {
      if (!link) ProbeFolder(path, out);
    } else if (IsPictureName(entry.path().filename().string())) {
      out.File(path, false);
    }
  }
}

}  // namespace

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

ExitCode RunProbe(const Invocation& inv) {
  ProbeOutput out(inv);
  for (const std::string& path : inv.files) {
    std::error_code error;
    if (inv.recursive && std::filesystem::is_directory(path, error)) {
      ProbeFolder(path, out);
    } else {
      out.File(path);
    }
  }
  return out.Result();
}

namespace {

// Whether the two paths name one file (a hide into its own cover).
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

ExitCode RunHide(const Invocation& inv) {
  const std::string& coverPath = inv.files[0];
  const std::string& outPath = inv.files[1];
  const std::optional<std::string> output = OutputFile(outPath);
  // Hiding into the cover itself is allowed: it is read whole before the carrier replaces it.
  if (!inv.text) RefuseSameFile(inv.messageFile == "-" ? std::nullopt : inv.messageFile, output);
  PictureFile cover = OpenCarrierSized(coverPath);
  const int W = cover.Width();
  const int H = cover.Height();
  // The message is read and padded before the pixels, so its buffers are gone again by
  // the time the picture fills memory.
  const std::string message = PadToTriplets(MessageToStore(inv, ComputeMaxMessageLength(W, H)));
  // The carrier is written band by band where the cover is read so; a cover that is also
  // the output is read whole first, as is one that gives its bands from the bottom only
  // for a PNG carrier, which is encoded from the top. Standard output takes only bands
  // whose reading cannot fail half way (rows checked against the file's length first),
  // so that a cover refused half way writes nothing there.
  const PictureFile::Bands bands = cover.BandOrder();
  const bool png = output && IsPngName(outPath);
  const bool streams = output ? bands != PictureFile::Bands::None && !(png && bands == PictureFile::Bands::BottomFirst) &&
                                    !SameFile(coverPath, outPath)
                              : bands == PictureFile::Bands::AnyOrder;
  if (streams) {
    // Reading fails as the cover's error, writing as the output's.
    const auto failed = [&](const std::string& reason, bool reading, int error) {
      if (reading) Fail(kExitUsage, coverPath, reason);
      if (!output) throw StdoutError(error);
      Fail(kExitWrite, outPath, reason);
    };
    std::uint64_t size = PngRowWriter::SizeBound(W, H);  // a PNG file's size is known at its end only
    try {
      std::uint8_t headers[kBmpHeadersSize];
      if (!png) size = BmpHeaders(W, H, headers);
    } catch (const EBitmapError& e) {
      failed(Reason(e), false, EFBIG);
    }
    try {
      SafeFileWriter out = output ? SafeFileWriter(outPath, size) : SafeFileWriter(STDOUT_FILENO, "standard output");
      if (png) {
        HideInPngBands(cover, message, out);
      } else {
        HideInBands(cover, message, out);
      }
    } catch (const EFileError& e) {
      failed(Reason(e), e.Action() == FileAction::Read, e.ErrorNumber());
    } catch (const EBitmapError& e) {
      failed(Reason(e), true, 0);
    }
    return kExitOk;
  }
  // A 24-bit picture is its own working copy; another is decoded, then copied as 24-bit.
  TBitmap carrier = OnInput(coverPath, [&] { return cover.TakeWhole(); });
  if (cover.Format() != TPixelFormat::pf24bit) {
    TBitmap copy;
    try {
      copy.AssignAs24Bit(carrier);
    } catch (const EBitmapError& e) {
      Fail(kExitUsage, coverPath, Reason(e));
    }
    carrier = std::move(copy);
  }
  WriteCarrier(carrier, W, H, message);
  if (!output) {
    try {
      SafeFileWriter out(STDOUT_FILENO, "standard output");
      SaveBmp(carrier, out);
      out.Commit();
    } catch (const EFileError& e) {
      throw StdoutError(e.ErrorNumber());
    }
    return kExitOk;
  }
  try {
    SavePicture(carrier, outPath);
  } catch (const std::exception& e) {
    Fail(kExitWrite, outPath, Reason(e));
  }
  return kExitOk;
}

// Reads the headers, the marker row and the length header, and then only the rows the
// payload walk of the stored length visits.
ExitCode RunExtract(const Invocation& inv) {
  const std::string& path = inv.files[0];
  const std::optional<std::string> output = inv.output ? OutputFile(*inv.output) : std::nullopt;
  RefuseSameFile(path, output);
  PictureFile picture = OpenCarrierSized(path);
  const int W = picture.Width();
  const int H = picture.Height();
  if (picture.Format() != TPixelFormat::pf24bit) {
    Fail(kExitNoMessage, path,
         std::string("no message: only a 24-bit bitmap can carry one, this one is ") +
             PixelFormatName(picture.Format()));
  }
  const TBitmap& top = OnInput(path, [&]() -> const TBitmap& { return picture.Top(CarrierRows(W, H, 0)); });
  if (!HasMarker(top, W)) Fail(kExitNoMessage, path, "no message: the marker row is missing");
  const std::int32_t length = ReadLengthHeader(top);
  if (!IsPlausibleLength(length, W, H)) {
    Fail(kExitNoMessage, path,
         "no message: the stored length " + std::to_string(length) + " is not plausible for " +
             std::to_string(W) + " x " + std::to_string(H) + " pixels");
  }
  const TBitmap& rows = OnInput(path, [&]() -> const TBitmap& { return picture.Top(CarrierRows(W, H, length)); });
  // The message goes into a buffer from the pixel allocator, whose huge pages cost a
  // fraction of the page faults of a plain one.
  const PixelBuffer buffer = OnInput(path, [&] {
    return OrNoMemory("read the message from", [&] { return NewPixels(static_cast<std::uint64_t>(length)); });
  });
  ExtractPayload(rows, W, H, length, buffer.get());
  std::string_view message(reinterpret_cast<const char*>(buffer.get()), static_cast<std::size_t>(length));
  if (inv.sealed || IsSealedMessage(message)) return ExtractSealed(inv, path, message, output);
  std::string converted;
  if (!inv.binary && !IsAscii(message)) message = converted = Cp1252ToUtf8(message);
  WriteOutput(output, message);
  return kExitOk;
}

ExitCode RunCapacity(const Invocation& inv) {
  const PictureFile picture = OpenCarrierSized(inv.files[0]);
  const std::int32_t capacity = ComputeMaxMessageLength(picture.Width(), picture.Height());
  WriteStdout(std::to_string(inv.seal ? LongestMessageToSeal(capacity) : static_cast<std::size_t>(capacity)) + "\n");
  return kExitOk;
}

}  // namespace velkast::cli
