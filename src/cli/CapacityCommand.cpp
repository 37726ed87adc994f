// capacity: the longest message a picture holds, plain or sealed.
#include <cstdint>
#include <string>

#include "cli/Commands.h"
#include "cli/Io.h"
#include "cli/Picture.h"
#include "cli/Sealing.h"
#include "codec/Carrier.h"

namespace velkast::cli {

ExitCode RunCapacity(const Invocation& inv) {
  const PictureFile picture = OpenPicture(inv.files[0]);
  const std::int32_t capacity = ComputeMaxMessageLength(picture.Width(), picture.Height());
  WriteStdout(std::to_string(inv.seal ? LongestMessageToSeal(capacity) : static_cast<std::size_t>(capacity)) + "\n");
  return kExitOk;
}

}  // namespace velkast::cli
