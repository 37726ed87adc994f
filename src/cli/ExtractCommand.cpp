// extract: the carrier, the stored message, the message to write, the write, in that
// order; each step is entered once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/Attach.h"
#include "cli/Commands.h"
#include "cli/Io.h"
#include "cli/Output.h"
#include "cli/Picture.h"
#include "cli/Sealing.h"
#include "platform/seal/SealedBlock.h"
#include "codec/Attachment.h"
#include "codec/Carrier.h"
#include "platform/bitmap/PixelMemory.h"
#include "platform/text/Cp1252.h"

namespace velkast::cli {
namespace {

constexpr const char* kNoMessage = "this picture carries no message";

// Whether a stored message looks like bytes rather than text: it holds a NUL or a control
// byte that no text has (every C0 one but tab, line feed, form feed and carriage return;
// DEL; and the five bytes Windows-1252 leaves undefined, which come out as C1 controls).
bool LooksBinary(std::string_view stored) {
  for (const char c : stored) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t' && b != '\n' && b != '\f' && b != '\r') || b == 0x7F || b == 0x81 || b == 0x8D ||
        b == 0x8F || b == 0x90 || b == 0x9D) {
      return true;
    }
  }
  return false;
}

// The message a carrier stores, in a buffer from the pixel allocator, whose pages are made
// in one go, a fraction of the cost of a plain buffer's faults.
struct StoredMessage {
  PixelBuffer buffer;
  std::string_view bytes;
};

// Reads the headers, the marker row and the length header, and then only the rows the
// payload walk of the stored length visits. A picture that carries no message ends the
// command with kExitNoMessage.
StoredMessage ReadStoredMessage(PictureFile& picture, const std::string& path) {
  const int W = picture.Width();
  const int H = picture.Height();
  if (picture.Jpeg()) Fail(kExitNoMessage, path, std::string(kNoMessage) + ": a JPEG file cannot keep one");
  if (picture.Format() != TPixelFormat::pf24bit) {
    Fail(kExitNoMessage, path,
         std::string(kNoMessage) + ": only a 24-bit picture can carry one, and this one is " +
             PixelFormatName(picture.Format()));
  }
  const TBitmap& top = OnInput(path, [&]() -> const TBitmap& { return picture.Top(CarrierRows(W, H, 0)); });
  if (!HasMarker(top, W)) Fail(kExitNoMessage, path, kNoMessage);
  const std::int32_t length = ReadLengthHeader(top);
  if (!IsPlausibleLength(length, W, H)) {
    Fail(kExitNoMessage, path,
         std::string(kNoMessage) + ": it has the marker row, but its stored length " + std::to_string(length) +
             " is not plausible for " + std::to_string(W) + " x " + std::to_string(H) + " pixels");
  }
  const TBitmap& rows = OnInput(path, [&]() -> const TBitmap& { return picture.Top(CarrierRows(W, H, length)); });
  StoredMessage stored;
  stored.buffer = OnInput(path, [&] {
    return OrNoMemory("read the message from", [&] { return NewPixels(static_cast<std::uint64_t>(length)); });
  });
  ExtractPayload(rows, W, H, length, stored.buffer.get());
  stored.bytes = {reinterpret_cast<const char*>(stored.buffer.get()), static_cast<std::size_t>(length)};
  return stored;
}

// What extract writes of the stored message: a sealed one opened (or its block, with
// --sealed), the stored bytes with --binary or for an attached file, otherwise the
// Windows-1252 text as UTF-8. `converted` holds what is not the stored bytes themselves,
// `opened` a sealed message opened, in secret memory.
std::string_view MessageToWrite(const Invocation& inv, const std::string& path, std::string_view stored,
                                std::string& converted, std::optional<Secret>& opened) {
  if (OpensSealed(inv, stored)) return SealedMessageToWrite(inv, path, stored, opened);
  if (inv.binary || IsAttachment(stored)) return stored;
  // Written as text all the same, as scripts had it; the note says how to get the bytes.
  if (LooksBinary(stored)) {
    ReportError(path + ": the message looks binary (it holds NUL or control bytes); 'velkast-cli extract --binary' "
                       "writes its bytes exactly");
  }
  if (IsAscii(stored)) return stored;
  return converted = Cp1252ToUtf8(stored);
}

}  // namespace

ExitCode RunExtract(const Invocation& inv) {
  // 1. Where the message goes; never into the carrier itself.
  const std::string& path = inv.files[0];
  const std::optional<std::string> output = inv.output ? OutputFile(*inv.output) : std::nullopt;
  RefuseSameFile(path, output);
  // 2. The carrier, opened and sized.
  PictureFile picture = OpenPicture(path);
  // 3. The stored message.
  const StoredMessage stored = ReadStoredMessage(picture, path);
  // 4. The message to write.
  std::string converted;
  std::optional<Secret> opened;
  const std::string_view message = MessageToWrite(inv, path, stored.bytes, converted, opened);
  // 5. The write: an attached file's bytes where -O or a terminal say, anything else to
  // the output.
  if (!inv.sealed && IsAttachment(message)) return ExtractAttachedFile(inv, path, message, output);
  RefuseStoredNameWithout(inv, path);
  WriteOutput(output, message);
  return kExitOk;
}

}  // namespace velkast::cli
