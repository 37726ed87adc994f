// capacity: the longest message a picture holds, plain or sealed, or the largest file of
// a name.
#include <cstdint>
#include <string>

#include "cli/Attach.h"
#include "cli/Commands.h"
#include "cli/Io.h"
#include "cli/Picture.h"
#include "cli/Sealing.h"
#include "codec/Carrier.h"

namespace velkast::cli {

ExitCode RunCapacity(const Invocation& inv) {
  const std::string& path = inv.files[0];
  const PictureFile picture = OpenPicture(path);
  const std::int32_t capacity = ComputeMaxMessageLength(picture.Width(), picture.Height());
  std::size_t room = inv.seal ? LongestMessageToSeal(inv, capacity, path) : static_cast<std::size_t>(capacity);
  if (inv.attach) room = LargestFileToAttach(path, NameToAttach(*inv.attach), room);
  WriteStdout(std::to_string(room) + "\n");
  return kExitOk;
}

}  // namespace velkast::cli
