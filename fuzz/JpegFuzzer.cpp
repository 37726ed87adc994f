// Loads the input as a JPEG file through our reader, and reads its EXIF block on its own,
// and checks what a load promises: the size its header gives, turned by its orientation;
// the 24-bit class; zero row padding; a refusal that says why and leaves the bitmap as it
// was; the same picture from memory and from a file, and into the bitmap's own memory.

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "platform/jpeg/Jpeg.h"

const char* const velkast::fuzz::kTarget = "jpeg_fuzzer";

namespace {

using velkast::EBitmapError;
using velkast::LoadOptions;
using velkast::TBitmap;
using velkast::TJpegFormat;
using velkast::fuzz::Broken;
using velkast::fuzz::CheckRowPadding;
using velkast::fuzz::MemoryFile;
using velkast::fuzz::SamePixels;

constexpr LoadOptions kOptions{.maxDecodedBytes = velkast::fuzz::kMaxDecodedBytes};

void CheckLoaded(const TBitmap& bitmap, const TJpegFormat& format) {
  if (bitmap.Width() != format.ShownWidth() || bitmap.Height() != format.ShownHeight()) {
    Broken("the picture is not the size its header gives");
  }
  if (bitmap.PixelFormat() != velkast::TPixelFormat::pf24bit) Broken("a JPEG picture is not 24-bit");
  CheckRowPadding(bitmap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The EXIF reader on the raw bytes, as if they were an APP1 segment's contents.
  const int orientation = velkast::ExifOrientation(data, size);
  if (orientation < 1 || orientation > 8) Broken("an orientation outside 1 to 8");

  TBitmap before;
  before.SetSize(3, 2);
  TBitmap jpeg = before;
  TJpegFormat format;
  bool loaded = true;
  try {
    format = velkast::LoadJpegFromMemory(data, size, jpeg, kOptions);
  } catch (const EBitmapError& e) {
    if (!SamePixels(jpeg, before)) Broken("a refused file changed the bitmap");
    const std::string message = e.what();
    if (message.size() < 10 || message.back() != '.') Broken("an error without a sentence");
    loaded = false;
  }
  if (loaded) {
    CheckLoaded(jpeg, format);
    if (velkast::ParseJpegHeader(data, size, kOptions).orientation != format.orientation) {
      Broken("the header read alone disagrees with the load");
    }
  }

  // From a file, and into the bitmap's own memory: the same answer.
  const int fd = MemoryFile(data, size);
  TBitmap fromFile;
  LoadOptions own = kOptions;
  own.intoOwnMemory = true;
  bool fileLoaded = true;
  try {
    velkast::LoadJpegFromFile("/proc/self/fd/" + std::to_string(fd), fromFile, own);
  } catch (const EBitmapError&) {
    if (!fromFile.Empty()) Broken("a refused load into the bitmap's own memory left pixels");
    fileLoaded = false;
  }
  ::close(fd);
  if (fileLoaded != loaded) Broken("file and memory loads disagree");
  if (loaded && !SamePixels(fromFile, jpeg)) Broken("file and memory loads give different pictures");
  return 0;
}
