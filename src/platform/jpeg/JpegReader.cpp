#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "platform/bitmap/PixelMemory.h"
#include "platform/file/File.h"
#include "platform/jpeg/Jpeg.h"

namespace velkast {
namespace {

[[noreturn]] void Fail(const std::string& message) { throw EBitmapError(message); }

// A progressive file can hold any number of scans, each a pass over the whole picture;
// real encoders write about ten. More than this is refused rather than decoded for ever.
constexpr long kMostScans = 500;

// libjpeg reports errors through error_exit, which must not return: it jumps back to the
// step that called the library, which then throws. Only plain data lives in the frames it
// jumps over. A warning that the data ended early counts as an error, so that a truncated
// file is refused rather than shown with its missing part grey.
struct Errors {
  jpeg_error_mgr pub;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool truncated;
  bool tooManyScans;
  bool noMemory;
};

Errors& ErrorsOf(j_common_ptr cinfo) { return *reinterpret_cast<Errors*>(cinfo->err); }

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  Errors& e = ErrorsOf(cinfo);
  e.noMemory = cinfo->err->msg_code == JERR_OUT_OF_MEMORY;
  (*cinfo->err->format_message)(cinfo, e.message);
  std::longjmp(e.jump, 1);
}

void EmitMessage(j_common_ptr cinfo, int level) {
  Errors& e = ErrorsOf(cinfo);
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
    e.truncated = true;
    std::longjmp(e.jump, 1);
  }
}

void Progress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMostScans) {
    ErrorsOf(cinfo).tooManyScans = true;
    std::longjmp(ErrorsOf(cinfo).jump, 1);
  }
}

// The decompressor and its error handling, destroyed however the decoding ends.
class Decompressor {
 public:
  Decompressor(const std::uint8_t* data, std::size_t size, const LoadOptions& options) {
    cinfo_.err = jpeg_std_error(&errors_.pub);
    errors_.pub.error_exit = ErrorExit;
    errors_.pub.emit_message = EmitMessage;
    errors_.progress.progress_monitor = Progress;
    if (setjmp(errors_.jump)) {
      // The destructor does not run for a constructor that throws.
      if (created_) jpeg_destroy_decompress(&cinfo_);
      Throw();
    }
    jpeg_create_decompress(&cinfo_);
    created_ = true;
    cinfo_.progress = &errors_.progress;
    // The decoder's own working memory (a progressive picture's coefficients, about twice
    // its pixels) has a bound that follows the cap on the picture.
    cinfo_.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(
        3 * options.maxDecodedBytes + (std::uint64_t{16} << 20), std::uint64_t{1} << 40));
    jpeg_mem_src(&cinfo_, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo_, TRUE);
    cinfo_.out_color_space = JCS_EXT_BGR;  // the bitmap's byte order
    jpeg_start_decompress(&cinfo_);
  }
  ~Decompressor() {
    if (created_) jpeg_destroy_decompress(&cinfo_);
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  int Width() const noexcept { return static_cast<int>(cinfo_.output_width); }
  int Height() const noexcept { return static_cast<int>(cinfo_.output_height); }

  // Decodes every row into `out`, as wide and high as the picture.
  void ReadRows(TBitmap& out) {
    if (setjmp(errors_.jump)) Throw();
    const std::size_t bytes = 3 * static_cast<std::size_t>(Width());
    while (cinfo_.output_scanline < cinfo_.output_height) {
      const int y = static_cast<int>(cinfo_.output_scanline);
      JSAMPROW row = out.ScanLine(y);
      if (jpeg_read_scanlines(&cinfo_, &row, 1) != 1) {
        errors_.truncated = true;
        Throw();
      }
      std::memset(out.ScanLine(y) + bytes, 0, out.Stride() - bytes);
    }
    jpeg_finish_decompress(&cinfo_);
  }

 private:
  [[noreturn]] void Throw() {
    if (errors_.truncated) Fail("the JPEG file is truncated");
    if (errors_.tooManyScans) Fail("the JPEG file is damaged: it holds more than " + std::to_string(kMostScans) + " scans");
    if (errors_.noMemory) FailNoMemory("load");
    Fail(std::string("the JPEG file is damaged: ") + errors_.message);
  }

  jpeg_decompress_struct cinfo_{};
  Errors errors_{};
  bool created_ = false;
};

// Copies `src`, as stored, into `out` turned upright by the EXIF orientation: the pixel
// shown at (x, y) is the stored one at the place each orientation names.
void Orient(const TBitmap& src, int orientation, TBitmap& out) {
  const int W = src.Width();
  const int H = src.Height();
  for (int y = 0; y < out.Height(); ++y) {
    std::uint8_t* d = out.ScanLine(y);
    for (int x = 0; x < out.Width(); ++x) {
      int sx = x;
      int sy = y;
      switch (orientation) {
        case 2: sx = W - 1 - x; break;                 // mirrored left to right
        case 3: sx = W - 1 - x; sy = H - 1 - y; break;  // turned half round
        case 4: sy = H - 1 - y; break;                 // mirrored top to bottom
        case 5: sx = y; sy = x; break;                 // mirrored about the leading diagonal
        case 6: sx = y; sy = H - 1 - x; break;         // to be turned a quarter clockwise
        case 7: sx = W - 1 - y; sy = H - 1 - x; break;  // mirrored about the other diagonal
        case 8: sx = W - 1 - y; sy = x; break;         // to be turned a quarter anticlockwise
        default: break;
      }
      std::memcpy(d + 3 * static_cast<std::size_t>(x), src.ScanLine(sy) + 3 * static_cast<std::size_t>(sx), 3);
    }
    const std::size_t bytes = 3 * static_cast<std::size_t>(out.Width());
    std::memset(d + bytes, 0, out.Stride() - bytes);
  }
}

void Decode(const std::uint8_t* data, std::size_t size, const TJpegFormat& format, TBitmap& out,
            const LoadOptions& options) {
  Decompressor jpeg(data, size, options);
  if (jpeg.Width() != format.width || jpeg.Height() != format.height) {
    Fail("the JPEG file is damaged: its frame header is not the one decoded");
  }
  // Upright as stored: straight into the picture's rows.
  if (format.orientation == 1) {
    if (options.intoOwnMemory) {
      out.Reuse(format.width, format.height, TPixelFormat::pf24bit);
      jpeg.ReadRows(out);
      return;
    }
    TBitmap bitmap;
    bitmap.Allocate(format.width, format.height, TPixelFormat::pf24bit);
    jpeg.ReadRows(bitmap);
    out = std::move(bitmap);
    return;
  }
  TBitmap stored;
  stored.Allocate(format.width, format.height, TPixelFormat::pf24bit);
  jpeg.ReadRows(stored);
  if (options.intoOwnMemory) {
    out.Reuse(format.ShownWidth(), format.ShownHeight(), TPixelFormat::pf24bit);
    Orient(stored, format.orientation, out);
    return;
  }
  TBitmap upright;
  upright.Allocate(format.ShownWidth(), format.ShownHeight(), TPixelFormat::pf24bit);
  Orient(stored, format.orientation, upright);
  out = std::move(upright);
}

}  // namespace

TJpegFormat LoadJpegFromMemory(const std::uint8_t* data, std::size_t size, TBitmap& out, const LoadOptions& options) {
  const TJpegFormat format = ParseJpegHeader(data, size, options);
  try {
    OrNoMemory("load", [&] { Decode(data, size, format, out, options); });
  } catch (...) {
    if (options.intoOwnMemory) out = TBitmap();
    throw;
  }
  return format;
}

TJpegFormat LoadJpegFromDescriptor(int fd, const std::string& path, TBitmap& out, const LoadOptions& options) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) Throw(FileAction::Read, path, errno);
  // A JPEG file is far smaller than its picture; one larger than the cap on the picture
  // is not read at all.
  std::vector<std::uint8_t> bytes;
  OrNoMemory("load", [&] {
    const bool regular = S_ISREG(st.st_mode);
    const auto tooLarge = [] { Fail("the JPEG file is too large"); };
    if (regular && static_cast<std::uint64_t>(st.st_size) > options.maxDecodedBytes) tooLarge();
    std::size_t have = 0;
    bytes.resize(regular ? static_cast<std::size_t>(st.st_size) + 1 : 64 * 1024);
    for (;;) {
      have += ReadUpTo(fd, bytes.data() + have, bytes.size() - have, path);
      if (have < bytes.size()) break;
      if (bytes.size() > options.maxDecodedBytes) tooLarge();
      bytes.resize(2 * bytes.size());
    }
    bytes.resize(have);
  });
  return LoadJpegFromMemory(bytes.data(), bytes.size(), out, options);
}

TJpegFormat LoadJpegFromFile(const std::string& path, TBitmap& out, const LoadOptions& options) {
  struct stat st {};
  const FileDescriptor fd = OpenForReading(path, options.streams, st);
  return LoadJpegFromDescriptor(fd.Get(), path, out, options);
}

}  // namespace velkast
