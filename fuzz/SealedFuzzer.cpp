// Reads the input as text that may hold a sealed block, as extract and unseal do, and
// checks what the parser promises: a refusal in words, never a crash; a blob that wraps
// into a block the carrier check recognises and that unwraps to the same blob; a blob
// taken only with limits that opening allows. A blob at the least limits is opened too,
// with a passphrase nobody sealed it with, which must fail.

#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/seal/Seal.h"
#include "platform/seal/SealedBlock.h"
#include "platform/seal/Secret.h"

const char* const velkast::fuzz::kTarget = "sealed_fuzzer";

namespace {

using namespace velkast;
using velkast::fuzz::Broken;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string blob;
  try {
    blob = UnwrapSealedBlock(text);
  } catch (const SealedBlockError& e) {
    if (std::string_view(e.what()).empty()) Broken("a refusal without words");
    return 0;
  }
  const std::string block = WrapSealedBlock(blob);
  if (!IsSealedMessage(block)) Broken("a wrapped block is not taken for a sealed message");
  if (UnwrapSealedBlock(block) != blob) Broken("a wrapped block unwraps to another blob");
  try {
    const SealedBlob sealed(blob);
    const SealParameters& p = sealed.Parameters();
    if (p.opslimit < kLeastParameters.opslimit || p.opslimit > kOpenLimits.opslimit ||
        p.memlimitKiB < kLeastParameters.memlimitKiB || p.memlimitKiB > kOpenLimits.memlimitKiB) {
      Broken("a blob taken with limits that opening refuses");
    }
    if (block.size() != WrappedLength(blob.size())) Broken("a block of another length");
    if (p == kLeastParameters) {
      Secret passphrase(16);
      passphrase.SetSize(16);
      if (OpenSealedBlob(sealed, passphrase)) Broken("a blob opened with a passphrase nobody sealed it with");
    }
  } catch (const SealedBlockError& e) {
    if (std::string_view(e.what()).empty()) Broken("a refusal without words");
  }
  return 0;
}
