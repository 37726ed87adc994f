#include "cli/Picture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "platform/file/File.h"

namespace velkast::cli {

std::optional<TPngFormat> LoadPicture(const std::string& path, TBitmap& bitmap) {
  const LoadOptions options{.streams = true};
  FileDescriptor fd;
  try {
    struct stat st {};
    fd = OpenForReading(path, options.streams, st);
  } catch (const EFileError& e) {
    throw EBitmapError(e.what());
  }
  // The first bytes are looked at without taking them from the file, so that either
  // reader reads it whole; a device, which cannot be looked into, is left to the BMP one.
  std::uint8_t start[kPngSignatureSize];
  const std::optional<std::size_t> have = PeekStart(fd.Get(), start, sizeof start);
  if (have && HasPngSignature(start, *have)) return LoadPngFromDescriptor(fd.Get(), path, {}, bitmap, options);
  if (have && *have > 0 && (start[0] != 'B' || (*have > 1 && start[1] != 'M'))) {
    throw EBitmapError("The file is neither a BMP nor a PNG picture.");
  }
  bitmap.LoadFromDescriptor(fd.Get(), path, options);
  return std::nullopt;
}

void SavePicture(const TBitmap& bitmap, const std::string& path) {
  const auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
  std::string suffix = path.substr(path.size() - std::min<std::size_t>(path.size(), 4));
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), lower);
  if (suffix == ".png") {
    SavePngToFile(bitmap, path);
  } else {
    bitmap.SaveToFile(path);
  }
}

}  // namespace velkast::cli
