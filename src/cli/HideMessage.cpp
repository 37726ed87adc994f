#include "cli/HideMessage.h"

#include <string_view>
#include <utility>
#include <variant>

#include "cli/Attach.h"
#include "cli/ExitCodes.h"
#include "cli/Input.h"
#include "cli/Io.h"
#include "cli/MessageText.h"
#include "cli/Sealing.h"
#include "codec/Attachment.h"
#include "codec/Carrier.h"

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

// extract takes every message that starts with the attached file's tag for one, so a
// message that starts so but is no whole envelope could never be given back.
void RefuseTakenForAFile(std::string_view message, const std::string& source) {
  if (!IsAttachment(message) || std::holds_alternative<AttachedFile>(ReadAttachment(message))) return;
  throw CliError(kExitUsage, (source.empty() ? std::string() : source + ": ") + "the message starts with '" +
                                 std::string(kAttachmentTag) +
                                 "', the mark of an attached file, but is not one, so extract could not give "
                                 "it back; hide the file with --attach");
}

// The message sealed: its UTF-8 text or, with --binary, its bytes, within what fits once
// sealed, read into secret memory.
std::string Sealed(const Invocation& inv, const Room& room) {
  const GivenMessage given = ReadMessage(inv, LongestMessageToSeal(inv, room.capacity, room.cover), true);
  if (!given.whole) RefuseTooLongToSeal(inv, given.size, room.capacity, room.cover);
  RefuseTakenForAFile(given.View(), given.file);
  return SealGivenMessage(inv, given.View(), given.file, room.capacity);
}

// The message's bytes as they are.
std::string Binary(const Invocation& inv, const Room& room) {
  const auto limit = static_cast<std::size_t>(room.capacity);
  GivenMessage given = ReadMessage(inv, limit);
  if (!given.whole || given.bytes.size() > limit) {
    TooLong(given.size ? std::to_string(*given.size) + " bytes" : "more than " + std::to_string(limit) + " bytes",
            room);
  }
  RefuseTakenForAFile(given.bytes, given.file);
  return std::move(given.bytes);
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
  RefuseTakenForAFile(stored, given.file);
  return stored;
}

// The file of --attach in its envelope, sealed with --seal: read as a message file is,
// kept as the bytes it holds, refused unread where its size is known to be too large. To
// be sealed, the envelope is made in secret memory around the file's bytes.
std::string Attached(const Invocation& inv, const Room& room) {
  const std::string name = NameToAttach(*inv.attach);
  const std::size_t most =
      inv.seal ? LongestMessageToSeal(inv, room.capacity, room.cover) : static_cast<std::size_t>(room.capacity);
  const std::size_t largest = LargestFileToAttach(room.cover, name, most);
  Invocation source = inv;
  source.binary = true;
  const std::size_t before = AttachmentBytesAt(name.size());
  const std::size_t overhead = AttachmentOverhead(name.size());
  GivenMessage given = ReadMessage(source, largest, inv.seal, before, overhead - before);
  if (!given.whole) RefuseTooLargeToAttach(*inv.attach, given.size, largest, inv.seal);
  if (!inv.seal) return MakeAttachment(name, given.bytes);
  FrameAttachment(reinterpret_cast<char*>(given.secret->Data()), name, static_cast<std::size_t>(*given.size));
  return SealGivenMessage(source, given.View(), given.file, room.capacity);
}

}  // namespace

GivenMessage ReadMessage(const Invocation& inv, std::size_t limit, bool secret, std::size_t room, std::size_t after) {
  GivenMessage given;
  if (inv.text) {
    given.bytes = *inv.text;
    given.size = given.bytes.size();
    return given;
  }
  given.file = inv.input.value_or("");
  const InputRead read = ReadInput(inv, limit, kMessageWords, [&](std::size_t bytes) {
    if (!secret) {
      given.bytes.resize(bytes);
      return given.bytes.data();
    }
    given.secret.emplace(room + bytes + after);
    return reinterpret_cast<char*>(given.secret->Data()) + room;
  });
  given.whole = read.whole;
  given.size = read.size;
  if (given.secret) {
    given.secret->SetSize(room + read.bytes + after);
  } else {
    given.bytes.resize(read.bytes);
  }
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
