/*
 * Chooses the format of a saved carrier from the end of its path, ignoring letter case: the names
 * of formats that alter pixels are refused first, then ".png" gives PNG and whatever remains gives
 * BMP.
 */
#include "platform/picture/CarrierFile.h"

#include <algorithm>
#include <cctype>

#include "platform/bitmap/TBitmap.h"

namespace velkast {
namespace {

// Names of the kinds of file that change the pixels they hold, and how.
struct LossyName {
  const char* suffix;
  const char* kind;
  const char* how;
};

// Suffixes here must be lower case, since only the name's characters are lowered before comparing.
constexpr LossyName kLossyNames[] = {
    {".jpg", "JPEG", "its compression changes the pixels"},
    {".jpeg", "JPEG", "its compression changes the pixels"},
    {".gif", "GIF", "it holds at most 256 colours"},
    {".webp", "WebP", "its compression changes the pixels"},
};

}  // namespace

bool EndsInAnyCase(std::string_view name, std::string_view suffix) {
  // Without this test the subtraction below would wrap round for a short name. For "a.JPG" and
  // ".jpg" the tail starts at 5 - 4 = 1.
  if (name.size() < suffix.size()) return false;
  const std::string_view end = name.substr(name.size() - suffix.size());
  return std::equal(end.begin(), end.end(), suffix.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

TCarrierFile CarrierFileFor(const std::string& path) {
  for (const LossyName& lossy : kLossyNames) {
    if (!EndsInAnyCase(path, lossy.suffix)) continue;
    throw EBitmapError(std::string("the message would not survive in a ") + lossy.kind + " file (" + lossy.how +
                       "): save the carrier as .bmp or .png");
  }
  return EndsInAnyCase(path, ".png") ? TCarrierFile::Png : TCarrierFile::Bmp;
}

}  // namespace velkast
