// Loading and saving a 4000 x 3000 picture, against reading and writing the same number of
// bytes with fread / fwrite. The files are written here, through the tests' BMP builder,
// into a temporary folder that is removed at exit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Ratios.h"
#include "bitmap/BmpBuilder.h"
#include "platform/bitmap/BmpReader.h"
#include "platform/bitmap/BmpWriter.h"
#include "platform/bitmap/TBitmap.h"

namespace velkast::bench {
namespace {

constexpr int kW = 4000;
constexpr int kH = 3000;

// The picture: palette indices, half in long runs of varying length, half in noise, so
// run-length encoding meets both its modes.
struct Picture {
  std::vector<std::uint8_t> index;  // top-down, kW a row
  std::uint8_t palette[256][3];     // blue, green, red
};

Picture MakePicture() {
  Picture p;
  p.index.resize(static_cast<std::size_t>(kW) * kH);
  std::mt19937 rng(3);
  for (int y = 0; y < kH; ++y) {
    const int run = 1 + y % 37;
    for (int x = 0; x < kW; ++x) {
      const bool runs = (x / 500 + y / 300) % 2 == 0;
      p.index[static_cast<std::size_t>(y) * kW + x] =
          static_cast<std::uint8_t>(runs ? (x / run + y / 8) & 255 : rng() & 255);
    }
  }
  for (int i = 0; i < 256; ++i) {
    p.palette[i][0] = static_cast<std::uint8_t>(i);
    p.palette[i][1] = static_cast<std::uint8_t>(255 - i);
    p.palette[i][2] = static_cast<std::uint8_t>(i * 7);
  }
  return p;
}

// A bottom-up kW x kH file of the given pixel data, with the picture's palette if it has one.
std::vector<std::uint8_t> File(int bits, std::uint32_t compression, const Picture& p, std::vector<std::uint8_t> pixels) {
  std::vector<std::uint32_t> palette;
  if (bits <= 8) {
    for (const auto& c : p.palette) palette.push_back(test::Rgb(c[2], c[1], c[0]));
  }
  test::BmpFields fields = test::Fields(40, kW, kH, bits, compression, palette, {}, std::move(pixels));
  fields.clrUsed = static_cast<std::uint32_t>(palette.size());
  fields.pelsPerMeter = 2835;
  return test::BuildBmp(fields);
}

const std::uint8_t* Row(const Picture& p, int fileRow) {
  return p.index.data() + static_cast<std::size_t>(kH - 1 - fileRow) * kW;
}

std::vector<std::uint8_t> Encode24(const Picture& p) {
  std::vector<std::uint8_t> out;
  const std::size_t stride = TBitmap::StrideFor(kW);
  for (int r = 0; r < kH; ++r) {
    const std::uint8_t* row = Row(p, r);
    for (int x = 0; x < kW; ++x) out.insert(out.end(), p.palette[row[x]], p.palette[row[x]] + 3);
    out.resize(out.size() + stride - 3 * static_cast<std::size_t>(kW), 0);
  }
  return File(24, 0, p, std::move(out));
}

std::vector<std::uint8_t> Encode8(const Picture& p) {
  std::vector<std::uint8_t> out;
  for (int r = 0; r < kH; ++r) {
    const std::uint8_t* row = Row(p, r);
    out.insert(out.end(), row, row + kW);
    out.resize(out.size() + (4 - kW % 4) % 4, 0);  // rows padded to 4 bytes
  }
  return File(8, 0, p, std::move(out));
}

// Runs of two or more as encoded runs, stretches of three or more single bytes in
// absolute mode (padded to an even count), an end-of-line after each row.
std::vector<std::uint8_t> EncodeRle8(const Picture& p) {
  std::vector<std::uint8_t> out;
  for (int r = 0; r < kH; ++r) {
    const std::uint8_t* row = Row(p, r);
    int x = 0;
    while (x < kW) {
      int run = 1;
      while (x + run < kW && run < 255 && row[x + run] == row[x]) ++run;
      if (run >= 2) {
        out.push_back(static_cast<std::uint8_t>(run));
        out.push_back(row[x]);
        x += run;
        continue;
      }
      int n = 1;  // single bytes up to the next run of two
      while (x + n < kW && n < 255 && !(x + n + 1 < kW && row[x + n] == row[x + n + 1])) ++n;
      if (n >= 3) {
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), row + x, row + x + n);
        if (n % 2) out.push_back(0);
      } else {
        for (int i = 0; i < n; ++i) {
          out.push_back(1);
          out.push_back(row[x + i]);
        }
      }
      x += n;
    }
    out.push_back(0);
    out.push_back(0);
  }
  out.back() = 1;  // the last end-of-line becomes end-of-bitmap
  return File(8, 1, p, std::move(out));
}

void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
    throw std::runtime_error("cannot write " + path);
}

struct Files {
  std::string folder, bmp24, bmp8, rle8, out;
  std::size_t size24 = 0;

  Files() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velkast-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    folder = pattern;
    bmp24 = folder + "/picture24.bmp";
    bmp8 = folder + "/picture8.bmp";
    rle8 = folder + "/picture-rle8.bmp";
    out = folder + "/saved.bmp";
    const Picture picture = MakePicture();
    const std::vector<std::uint8_t> b24 = Encode24(picture);
    size24 = b24.size();
    WriteAll(bmp24, b24);
    WriteAll(bmp8, Encode8(picture));
    WriteAll(rle8, EncodeRle8(picture));
  }
  ~Files() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

const Files& TheFiles() {
  static const Files files;
  return files;
}

std::size_t ReadAll(const std::string& path, std::vector<std::uint8_t>& buffer) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
  std::fclose(f);
  return n;
}

void ReadBytes(benchmark::State& state, const std::string& path) {
  std::vector<std::uint8_t> buffer(std::filesystem::file_size(path));
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadAll(path, buffer));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), 3 * static_cast<std::size_t>(a.Width())) != 0) return false;
  return true;
}

// The same picture in every format, so each file must decode to the 24-bit one's pixels.
void Load(benchmark::State& state, const std::string& path) {
  TBitmap b, reference;
  LoadBmpFile(b, path);
  LoadBmpFile(reference, TheFiles().bmp24);
  if (b.Width() != kW || b.Height() != kH || !SamePixels(b, reference)) {
    state.SkipWithError("the picture did not decode to the 24-bit file's pixels");
    return;
  }
  for (auto _ : state) {
    LoadBmpFile(b, path);
    benchmark::DoNotOptimize(b.ScanLine(0));
  }
}

// The same read into a buffer allocated for each read, as a loader must: the first touch
// of fresh pages costs the kernel a fault and a page clear each.
void BM_ReadBytes24Fresh(benchmark::State& state) {
  const std::string& path = TheFiles().bmp24;
  const std::size_t size = std::filesystem::file_size(path);
  for (auto _ : state) {
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
      state.SkipWithError("cannot read the 24-bit file");
      return;
    }
    benchmark::DoNotOptimize(std::fread(buffer.get(), 1, size, f));
    std::fclose(f);
    benchmark::ClobberMemory();
  }
}

void BM_ReadBytes24(benchmark::State& state) { ReadBytes(state, TheFiles().bmp24); }
void BM_ReadBytes8(benchmark::State& state) { ReadBytes(state, TheFiles().bmp8); }
void BM_ReadBytesRle8(benchmark::State& state) { ReadBytes(state, TheFiles().rle8); }
void BM_Load24(benchmark::State& state) { Load(state, TheFiles().bmp24); }
void BM_Load8(benchmark::State& state) { Load(state, TheFiles().bmp8); }
void BM_LoadRle8(benchmark::State& state) { Load(state, TheFiles().rle8); }

void WriteBytes(benchmark::State& state, bool sync) {
  const Files& files = TheFiles();
  const std::vector<std::uint8_t> buffer(files.size24, 0x5A);
  for (auto _ : state) {
    std::FILE* f = std::fopen(files.out.c_str(), "wb");
    if (!f) {
      state.SkipWithError("cannot write the output file");
      return;
    }
    std::fwrite(buffer.data(), 1, buffer.size(), f);
    if (sync) {
      std::fflush(f);
      ::fsync(::fileno(f));
    }
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

void BM_WriteBytes24(benchmark::State& state) { WriteBytes(state, false); }
void BM_WriteBytes24Synced(benchmark::State& state) { WriteBytes(state, true); }

void BM_Save24(benchmark::State& state) {
  const Files& files = TheFiles();
  TBitmap b;
  LoadBmpFile(b, files.bmp24);
  for (auto _ : state) SaveBmpFile(b, files.out);
}

BENCHMARK(BM_ReadBytes24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBytes24Fresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBytes24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBytes24Synced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBytes8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBytesRle8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRle8)->Unit(benchmark::kMillisecond);

const bool kRatios = [] {
  AddRatio("load 24-bit 4000 x 3000 / fread of the file", "BM_Load24", "BM_ReadBytes24");
  AddRatio("load 24-bit 4000 x 3000 / fread into a new buffer", "BM_Load24", "BM_ReadBytes24Fresh");
  AddRatio("save 24-bit 4000 x 3000 / fwrite of as many bytes", "BM_Save24", "BM_WriteBytes24");
  AddRatio("save 24-bit 4000 x 3000 / fwrite + fsync of as many", "BM_Save24", "BM_WriteBytes24Synced");
  AddRatio("load 8-bit 4000 x 3000 / fread of the file", "BM_Load8", "BM_ReadBytes8");
  AddRatio("load 8-bit 4000 x 3000 / fread of the 24-bit file", "BM_Load8", "BM_ReadBytes24");
  AddRatio("load RLE8 4000 x 3000 / fread of the file", "BM_LoadRle8", "BM_ReadBytesRle8");
  AddRatio("load RLE8 4000 x 3000 / fread of the 24-bit file", "BM_LoadRle8", "BM_ReadBytes24");
  return true;
}();

}  // namespace
}  // namespace velkast::bench
