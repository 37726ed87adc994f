#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bitmap/AllocationFault.h"
#include "bitmap/BmpBuilder.h"
#include "platform/bitmap/BmpReader.h"
#include "platform/bitmap/BmpWriter.h"
#include "platform/bitmap/TBitmap.h"
#include "support/TempFolder.h"

namespace velkast {
namespace {

using test::AllocationFault;
using test::TempFolder;

// Every pixel of the bitmap, with its size and pixel-format class.
struct Snapshot {
  int width = 0;
  int height = 0;
  TPixelFormat format = TPixelFormat::pfDevice;
  std::vector<std::uint32_t> pixels;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const TBitmap& b) {
  Snapshot s{b.Width(), b.Height(), b.PixelFormat(), {}};
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) s.pixels.push_back(b.PixelAt(x, y));
  return s;
}

TBitmap Pattern(int width, int height, TPixelFormat format) {
  TBitmap b;
  b.SetSize(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) b.SetPixel(x, y, static_cast<std::uint32_t>(x * 7919 + y * 104729) & 0xFFFFFF);
  b.SetPixelFormat(format);
  return b;
}

// Every operation that makes new pixels, run out of memory: it fails with a sentence that
// says so, and the bitmap keeps its size, class and pixels, and stays usable.
TEST(TBitmap, AnOperationThatRunsOutOfMemoryLeavesTheBitmapAsItWas) {
  const TBitmap other = Pattern(30, 20, TPixelFormat::pf24bit);
  const std::vector<std::uint8_t> file = SaveBmpMemory(other);
  const TempFolder dir;
  const std::string path = dir.Path("source.bmp");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                               static_cast<std::streamsize>(file.size()));
  struct Case {
    const char* name;
    std::function<void(TBitmap&)> run;
    const char* message;
  };
  const Case cases[] = {
      {"SetWidth", [](TBitmap& b) { b.SetWidth(50); }, "There is not enough memory to resize the picture."},
      {"SetHeight", [](TBitmap& b) { b.SetHeight(50); }, "There is not enough memory to resize the picture."},
      {"SetSize", [](TBitmap& b) { b.SetSize(5, 5); }, "There is not enough memory to resize the picture."},
      {"AssignAs24Bit", [&](TBitmap& b) { b.AssignAs24Bit(other); }, "There is not enough memory to copy the picture."},
      {"copy", [&](TBitmap& b) { b = other; }, "There is not enough memory to copy the picture."},
      {"LoadBmpMemory", [&](TBitmap& b) { LoadBmpMemory(b, file.data(), file.size()); },
       "There is not enough memory to load the picture."},
      {"LoadBmpFile", [&](TBitmap& b) { LoadBmpFile(b, path); }, "There is not enough memory to load the picture."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap bitmap = Pattern(12, 9, TPixelFormat::pf8bit);
    const Snapshot before = Take(bitmap);
    {
      AllocationFault fault([](std::uint64_t) { return true; });
      try {
        c.run(bitmap);
        ADD_FAILURE() << "no allocation failed";
      } catch (const EBitmapError& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
    EXPECT_EQ(Take(bitmap), before);
    c.run(bitmap);  // with memory it works, on the bitmap as it was left
    EXPECT_NE(Take(bitmap), before);
  }
}

// The working copy of a bitmap of the same size is made in place: it needs no memory.
TEST(TBitmap, ACopyOverABitmapOfTheSameSizeNeedsNoMemory) {
  const TBitmap source = Pattern(16, 8, TPixelFormat::pf4bit);
  TBitmap copy = Pattern(16, 8, TPixelFormat::pf24bit);
  copy.SetPixel(3, 3, 0x123456);
  AllocationFault fault([](std::uint64_t) { return true; });
  copy.AssignAs24Bit(source);
  Snapshot want = Take(source);
  want.format = TPixelFormat::pf24bit;
  EXPECT_EQ(Take(copy), want);
}

// Copies of a wide picture, then of a tall one, then of a third, each over the last: none
// asks for more than the picture it copies (never the wide one's width with the tall one's
// height), and each ends as the exact 24-bit copy.
TEST(TBitmap, WorkingCopiesAskOnlyForThePictureTheyCopy) {
  const TBitmap wide = Pattern(2000, 10, TPixelFormat::pf8bit);
  const TBitmap tall = Pattern(10, 5000, TPixelFormat::pf24bit);
  const TBitmap third = Pattern(40, 30, TPixelFormat::pf32bit);
  std::uint64_t largest = 0;
  AllocationFault fault([&](std::uint64_t bytes) {
    largest = std::max(largest, bytes);
    return false;
  });
  TBitmap copy;
  for (const TBitmap* source : {&wide, &tall, &third}) {
    largest = 0;
    copy.AssignAs24Bit(*source);
    Snapshot want = Take(*source);
    want.format = TPixelFormat::pf24bit;
    EXPECT_EQ(Take(copy), want);
    EXPECT_EQ(largest, source->Stride() * static_cast<std::uint64_t>(source->Height()));
  }
}

// A working copy or a load into the bitmap's own memory, of a picture it has room for
// (at most twice that picture), needs no memory and lands in the same memory; a much
// smaller picture asks for its own, so memory follows the picture. A load into its own
// memory that fails leaves the bitmap empty.
TEST(TBitmap, PicturesMadeAgainUseTheBitmapsOwnMemory) {
  const TempFolder dir;
  const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = dir.Path(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
  };
  const TBitmap large = Pattern(100, 50, TPixelFormat::pf24bit);
  const TBitmap smaller = Pattern(90, 41, TPixelFormat::pf8bit);
  const std::string largeFile = write("large.bmp", SaveBmpMemory(large));
  std::vector<std::uint8_t> cut = SaveBmpMemory(large);
  cut.resize(cut.size() / 2);
  const std::string cutFile = write("cut.bmp", cut);
  const LoadOptions own{.intoOwnMemory = true};

  TBitmap bitmap;
  bitmap.AssignAs24Bit(large);
  const std::uint8_t* memory = bitmap.ScanLine(0);
  {
    AllocationFault fault([](std::uint64_t) { return true; });
    bitmap.AssignAs24Bit(smaller);
    Snapshot want = Take(smaller);
    want.format = TPixelFormat::pf24bit;
    EXPECT_EQ(Take(bitmap), want);
    LoadBmpFile(bitmap, largeFile, own);
    EXPECT_EQ(Take(bitmap), Take(large));
    EXPECT_EQ(bitmap.ScanLine(0), memory);
    EXPECT_THROW(bitmap.AssignAs24Bit(Pattern(20, 10, TPixelFormat::pf24bit)), EBitmapError);
  }
  EXPECT_EQ(bitmap.ScanLine(0), memory);
  EXPECT_THROW(LoadBmpFile(bitmap, cutFile, own), EBitmapError);
  EXPECT_TRUE(bitmap.Empty());
  // Without the option a failed load leaves the bitmap as it was.
  LoadBmpFile(bitmap, largeFile);
  EXPECT_THROW(LoadBmpFile(bitmap, cutFile), EBitmapError);
  EXPECT_EQ(Take(bitmap), Take(large));
}

// Saving out of memory fails with a sentence that says so and leaves the file as it was.
// Saving writes straight from the pixels: with no memory for pixels at all it still
// replaces the file, with the bytes it saves to memory.
TEST(TBitmap, SavingNeedsNoMemoryForPixels) {
  const TempFolder dir;
  const std::string path = dir.Path("kept.bmp");
  std::ofstream(path, std::ios::binary) << "the old content";
  const TBitmap bitmap = Pattern(41, 30, TPixelFormat::pf24bit);  // rows with padding
  const std::vector<std::uint8_t> bytes = SaveBmpMemory(bitmap);
  {
    AllocationFault fault([](std::uint64_t) { return true; });
    EXPECT_NO_THROW(SaveBmpFile(bitmap, path));
  }
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}), bytes);
}

}  // namespace
}  // namespace velkast
