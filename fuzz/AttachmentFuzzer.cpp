// Reads the input as a message that may be an attached file, as extract and the Hidden
// Message window do, and checks what the reader promises: a refusal by its kind, never a
// crash or a read past the message; a file whose name is 1 to 255 bytes and whose views
// lie inside the message; the envelope made again from the file is the message less its
// padding. The stored name's check before -O takes any name.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "FuzzSupport.h"
#include "codec/Attachment.h"
#include "platform/text/FileName.h"

const char* const velkast::fuzz::kTarget = "attachment_fuzzer";

namespace {

using namespace velkast;
using velkast::fuzz::Broken;

bool Inside(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  if (!IsAttachment(message)) return 0;
  const auto read = ReadAttachment(message);
  if (const auto* damage = std::get_if<AttachmentDamage>(&read)) {
    if (std::string_view(DescribeDamage(*damage)).empty()) Broken("a refusal without words");
    return 0;
  }
  const AttachedFile& file = std::get<AttachedFile>(read);
  if (file.name.empty() || file.name.size() > kAttachmentNameMax) Broken("a name of a length the envelope cannot have");
  if (!Inside(file.name, message) || !Inside(file.bytes, message)) Broken("a view outside the message");
  const std::string again = MakeAttachment(file.name, file.bytes);
  if (again.size() > message.size() || message.size() - again.size() > 2 || !message.starts_with(again)) {
    Broken("the envelope made again is not the message less its padding");
  }
  if (const auto fault = FileNameFault(file.name); fault && std::string_view(DescribeNameFault(*fault)).empty()) {
    Broken("a name refused without words");
  }
  return 0;
}
