// Loads the input as a BMP file the ways the programs do, from memory, from a file and
// from a pipe, and checks what a loaded bitmap promises: the same picture every way, every
// pixel readable, zero row padding, and a saved copy (in memory and on disk) that loads
// back as the same 24-bit picture. The headers on their own must tell what the length of
// the input lets a load refuse, in the same words, and rows read on their own must be
// those of the whole picture.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "platform/bitmap/BmpReader.h"
#include "platform/bitmap/BmpWriter.h"
#include "platform/bitmap/TBitmap.h"

const char* const velkast::fuzz::kTarget = "bmp_fuzzer";

namespace {

using velkast::BmpReader;
using velkast::EBitmapError;
using velkast::LoadOptions;
using velkast::TBitmap;

// The cap matters most here: a few kilobytes of run-length codes could otherwise make
// every run decode hundreds of megabytes. The headers are read first; a 2 KiB first read
// lets inputs of up to 4 KiB reach the second.
constexpr LoadOptions kOptions{.maxDecodedBytes = velkast::fuzz::kMaxDecodedBytes, .headerPrefix = 2048};
constexpr LoadOptions kStreamOptions{
    .maxDecodedBytes = velkast::fuzz::kMaxDecodedBytes, .headerPrefix = 2048, .streams = true};

using velkast::fuzz::Broken;
using velkast::fuzz::CheckRowPadding;
using velkast::fuzz::SamePixels;
using velkast::fuzz::WriteAll;

// Loads through LoadBmpFile from an anonymous in-memory file; false when it is refused.
bool LoadThroughFile(const std::uint8_t* data, std::size_t size, TBitmap& out) {
  const int fd = velkast::fuzz::MemoryFile(data, size);
  bool loaded = true;
  try {
    LoadBmpFile(out, "/proc/self/fd/" + std::to_string(fd), kOptions);
  } catch (const EBitmapError&) {
    loaded = false;
  }
  ::close(fd);
  return loaded;
}

// Loads through LoadBmpFile from a pipe that holds the whole input, its writing end
// closed; false when it is refused, nothing when the input does not fit into a pipe.
std::optional<bool> LoadThroughPipe(const std::uint8_t* data, std::size_t size, TBitmap& out) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) Broken("pipe2 failed");
  const int capacity = ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
  if (capacity < 0 || size > static_cast<std::size_t>(capacity)) {
    ::close(ends[0]);
    ::close(ends[1]);
    return std::nullopt;
  }
  WriteAll(ends[1], data, size, "the pipe");
  ::close(ends[1]);
  const std::string path = "/proc/self/fd/" + std::to_string(ends[0]);
  bool loaded = true;
  try {
    LoadBmpFile(out, path, kStreamOptions);
  } catch (const EBitmapError&) {
    loaded = false;
  }
  ::close(ends[0]);
  return loaded;
}

// Where saved files go, on a memory file system where there is one; each is removed
// right after it is checked.
const std::string& SavePath() {
  static const std::string path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                  "/bmp_fuzzer." + std::to_string(::getpid()) + ".bmp";
  return path;
}

void CheckLoaded(const TBitmap& bmp) {
  // The comparisons below read every pixel.
  CheckRowPadding(bmp);
  if (bmp.GetPixel(bmp.Width(), 0) != 0xFFFFFFFFu || bmp.GetPixel(0, -1) != 0xFFFFFFFFu) {
    Broken("a read outside the bitmap gave a colour");
  }
  const std::uint32_t corner = bmp.GetPixel(bmp.Width() - 1, bmp.Height() - 1);
  const std::uint8_t* last = bmp.ScanLine(bmp.Height() - 1) + 3 * static_cast<std::size_t>(bmp.Width() - 1);
  if (corner != (std::uint32_t{last[2]} | std::uint32_t{last[1]} << 8 | std::uint32_t{last[0]} << 16)) {
    Broken("a pixel read does not give the stored blue, green and red");
  }

  TBitmap copy;
  copy.AssignAs24Bit(bmp);
  if (copy.PixelFormat() != velkast::TPixelFormat::pf24bit || !SamePixels(copy, bmp)) {
    Broken("the 24-bit working copy differs");
  }

  const std::vector<std::uint8_t> saved = SaveBmpMemory(bmp);
  TBitmap again;
  LoadBmpMemory(again, saved.data(), saved.size(), kOptions);
  if (again.PixelFormat() != velkast::TPixelFormat::pf24bit || !SamePixels(again, bmp)) {
    Broken("the saved picture loads back different");
  }

  const std::string& path = SavePath();
  SaveBmpFile(bmp, path);
  std::vector<std::uint8_t> file(saved.size() + 1);
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
  file.resize(static_cast<std::size_t>(in.gcount()));
  ::unlink(path.c_str());
  if (file != saved) Broken("the saved file differs from the saved bytes");
}

// What the headers tell before the pixels are read: a refusal for the input's length is
// the whole load's refusal, and the top rows, and a run in the middle, read on their own
// are the whole picture's.
void CheckHeadersFirst(const std::uint8_t* data, std::size_t size, const TBitmap* loaded, const std::string& refusal) {
  std::optional<BmpReader> reader;
  try {
    reader.emplace(data, size, kOptions);
    reader->CheckLength();
  } catch (const EBitmapError& e) {
    if (loaded || e.what() != refusal) Broken("the headers and the whole load disagree");
    return;
  }
  // Within the cap nothing else makes a load from memory fail.
  if (!loaded) Broken("the whole load refuses what the headers let pass");
  if (reader->Empty()) return;
  const int h = loaded->Height();
  // Bands of three rows, decoded or read as hide streams them, make the whole picture.
  TBitmap band;
  band.Allocate(loaded->Width(), std::min(3, h), velkast::TPixelFormat::pf24bit);
  const auto same = [&](int top, int count) {
    for (int y = 0; y < count; ++y) {
      if (std::memcmp(band.ScanLine(y), loaded->ScanLine(top + y), band.Stride()) != 0) {
        Broken("a band differs from the whole picture's rows");
      }
    }
  };
  // The open dialog's preview, sampled smaller than the picture (run-length rows it does
  // not show are only followed): each pixel the whole picture's under its centre.
  {
    const int w = loaded->Width();
    const int sw = std::max(1, w / 2);
    const int sh = std::max(1, h / 3);
    const TBitmap sampled = reader->DecodeSampled(sw, sh);
    const auto at = [](int i, int samples, int whole) {
      return static_cast<int>((2 * std::int64_t{i} + 1) * whole / (2 * std::int64_t{samples}));
    };
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x)
        if (sampled.GetPixel(x, y) != loaded->GetPixel(at(x, sw, w), at(y, sh, h))) {
          Broken("the sampled picture differs from the whole picture");
        }
  }
  if (reader->Header().Rle()) {
    int next = h;  // bands come from the bottom, each right above the last
    reader->DecodeRunLengthBands(band, [&](int top, int count) {
      if (top + count != next) Broken("run-length bands out of order");
      same(top, count);
      next = top;
    });
    if (next != 0) Broken("run-length bands left rows out");
    return;
  }
  for (int top = 0; top < h; top += band.Height()) {
    const int count = std::min(band.Height(), h - top);
    reader->ReadRows(top, count, band);
    same(top, count);
  }
  for (const auto& [first, count] : {std::pair{1, std::min(2, h - 1)}, std::pair{h / 3, (h + 1) / 3}}) {
    const TBitmap rows = reader->DecodeRows(first, count);
    for (int y = 0; y < first + count; ++y) {
      const std::uint8_t* row = rows.ScanLine(y);
      if (y >= first ? std::memcmp(row, loaded->ScanLine(y), rows.Stride()) != 0
                     : std::count(row, row + rows.Stride(), 0) != static_cast<std::ptrdiff_t>(rows.Stride())) {
        Broken("rows read on their own differ from the whole picture's");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TBitmap bmp;
  bool loaded = true;
  std::string refusal;
  try {
    LoadBmpMemory(bmp, data, size, kOptions);
  } catch (const EBitmapError& e) {
    if (!bmp.Empty()) Broken("a refused file left a picture");
    if (std::strlen(e.what()) < 10) Broken("an error without a message");
    loaded = false;
    refusal = e.what();
  }
  CheckHeadersFirst(data, size, loaded ? &bmp : nullptr, refusal);

  TBitmap fromFile;
  if (LoadThroughFile(data, size, fromFile) != loaded) Broken("file and memory loads disagree");
  TBitmap fromPipe;
  const std::optional<bool> piped = LoadThroughPipe(data, size, fromPipe);
  if (piped && *piped != loaded) Broken("pipe and memory loads disagree");
  if (!loaded) return 0;
  if (fromFile.PixelFormat() != bmp.PixelFormat() || !SamePixels(fromFile, bmp)) {
    Broken("file and memory loads give different pictures");
  }
  if (piped && (fromPipe.PixelFormat() != bmp.PixelFormat() || !SamePixels(fromPipe, bmp))) {
    Broken("pipe and memory loads give different pictures");
  }
  if (bmp.Empty()) {
    if (size != 0) Broken("a non-empty file loaded as an empty bitmap");
    return 0;
  }
  CheckLoaded(bmp);
  return 0;
}
