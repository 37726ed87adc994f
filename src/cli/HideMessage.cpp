#include "cli/HideMessage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "cli/Attach.h"
#include "cli/ExitCodes.h"
#include "cli/Io.h"
#include "cli/MessageText.h"
#include "cli/Sealing.h"
#include "codec/Attachment.h"
#include "codec/Carrier.h"
#include "platform/file/File.h"

namespace velkast::cli {
namespace {

// The room the cover gives, named in refusals.
struct Room {
  std::int32_t capacity;
  const std::string& cover;
};

[[noreturn]] void TooLong(const std::string& size, const Room& room) {
  Fail(kExitUsage, room.cover, "message is " + size + "; this bitmap holds at most " + std::to_string(room.capacity));
}

// The message sealed: its UTF-8 text or, with --binary, its bytes, within what fits once
// sealed.
std::string Sealed(const Invocation& inv, const Room& room) {
  const GivenMessage given = ReadMessage(inv, LongestMessageToSeal(room.capacity, room.cover));
  if (!given.whole) RefuseTooLongToSeal(given.size, room.capacity, room.cover);
  return SealGivenMessage(inv, given.bytes, given.file);
}

// The message's bytes as they are.
std::string Binary(const Invocation& inv, const Room& room) {
  const auto limit = static_cast<std::size_t>(room.capacity);
  GivenMessage given = ReadMessage(inv, limit);
  if (given.whole && given.bytes.size() <= limit) return std::move(given.bytes);
  TooLong(given.size ? std::to_string(*given.size) + " bytes" : "more than " + std::to_string(limit) + " bytes", room);
}

// The message's UTF-8 text as Windows-1252 bytes. No character of Windows-1252 takes more
// than 3 bytes of UTF-8, so a longer input is too long unread; a shorter one is counted
// in characters. --text is kept whole.
std::string Text(const Invocation& inv, const Room& room) {
  const auto limit = static_cast<std::size_t>(room.capacity);
  const GivenMessage given = ReadMessage(inv, 3 * limit);
  if (!given.whole) {
    TooLong("more than " + std::to_string(limit) + " characters" +
                (given.size ? " (" + std::to_string(*given.size) + " bytes)" : ""),
            room);
  }
  std::string stored = MessageFromUtf8(given.bytes, given.file);
  if (stored.size() > limit) TooLong(std::to_string(stored.size()) + " characters", room);
  return stored;
}

// The file of --attach in its envelope, sealed with --seal: read as a message file is,
// kept as the bytes it holds, refused unread where its size is known to be too large.
std::string Attached(const Invocation& inv, const Room& room) {
  const std::string name = NameToAttach(*inv.attach);
  const std::size_t most =
      inv.seal ? LongestMessageToSeal(room.capacity, room.cover) : static_cast<std::size_t>(room.capacity);
  const std::size_t largest = LargestFileToAttach(name, most);
  Invocation source = inv;
  source.messageFile = inv.attach;
  source.binary = true;
  const GivenMessage given = ReadMessage(source, largest);
  if (!given.whole) RefuseTooLargeToAttach(*inv.attach, given.size, largest, inv.seal);
  std::string envelope = MakeAttachment(name, given.bytes);
  return inv.seal ? SealGivenMessage(source, envelope, given.file) : envelope;
}

}  // namespace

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

std::string MessageToStore(const Invocation& inv, std::int32_t capacity, const std::string& cover) {
  // What is stored, by what the command line asks for.
  const Room room{capacity, cover};
  std::string stored = inv.attach ? Attached(inv, room)
                       : inv.seal ? Sealed(inv, room)
                       : inv.binary ? Binary(inv, room)
                                    : Text(inv, room);
  return PadToTriplets(std::move(stored));
}

}  // namespace velkast::cli
