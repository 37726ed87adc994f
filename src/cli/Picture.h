#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/ExitCodes.h"
#include "cli/Io.h"
#include "platform/bitmap/BmpReader.h"
#include "platform/bitmap/TBitmap.h"
#include "platform/jpeg/Jpeg.h"
#include "platform/png/Png.h"

namespace velkast::cli {

// A BMP, PNG or JPEG picture a command works on, the kind chosen by the file's first
// bytes, never by its name. A JPEG picture is decoded whole when it is opened. Of a BMP file the headers are read and checked first, the pixels
// only as far as the command needs them: from a regular file the top rows are read on
// their own; a stream is read whole at once, since its rows come in the file's order. Of
// a PNG file the header is read first, the rows from the top only as far as the command
// needs them (an interlaced one is decoded whole at its first rows).
class PictureFile {
 public:
  // Opens the file and reads its headers; without `streams`, anything but a regular file
  // is refused. Throws EBitmapError or EFileError.
  explicit PictureFile(const std::string& path, bool streams = true);

  // Refuses what a load of the whole picture would refuse for the file's contents: a BMP
  // file too short for the rows its headers promise is judged by its size; a stream is
  // loaded here. A PNG file is judged only as its rows are decoded. Throws EBitmapError or EFileError.
  void Check();

  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  TPixelFormat Format() const noexcept { return format_; }
  // The PNG's header for a PNG file, nothing for a BMP one.
  const std::optional<TPngFormat>& Png() const noexcept { return png_; }
  // The JPEG's header for a JPEG file: a cover only, whose compression keeps no message.
  const std::optional<TJpegFormat>& Jpeg() const noexcept { return jpeg_; }

  // The picture's rows 0 to rows - 1: from a regular BMP file rows 1 onwards, read at
  // their offsets once each, with row 0 black (no carrier uses it); from a PNG file decoded
  // from the top as far as they go; otherwise the whole picture. Throws EBitmapError or
  // EFileError.
  const TBitmap& Top(int rows);

  // The whole picture, taken out of this object. Throws EBitmapError or EFileError.
  TBitmap TakeWhole();

  // In which order ReadBands can give the picture's bands: any (an uncompressed BMP in a
  // regular file), from the top down (a PNG file, decoded as it goes), from the bottom up
  // (a run-length BMP in a regular file, decoded as it goes), or not at all (the picture
  // is read whole).
  enum class Bands { None, AnyOrder, TopFirst, BottomFirst };
  Bands BandOrder() const noexcept;
  // Reads the picture's rows [first, end) as 24-bit rows, band by band, into `band` (as
  // wide as the picture, as high as a band), and calls visit(top, count) for each band,
  // which its rows 0 to count - 1 then hold: from the top down or, with `bottomFirst`, from
  // the bottom up where the picture allows any order, else in its own order. Only a
  // picture that gives any order reads fewer than all its rows. Throws EBitmapError or
  // EFileError.
  void ReadBands(int first, int end, TBitmap& band, bool bottomFirst, const std::function<void(int top, int count)>& visit);
  // The file's descriptor where it is laid out byte for byte as the BMP writer writes a
  // picture of its size (its headers, bottom-up rows, zero padding, nothing after them),
  // so that a copy of it needs only the rows a carrier changes; otherwise -1. Worked out
  // once, from the headers and every row's padding.
  int WriterLayoutDescriptor() const;

 private:
  int FindWriterLayout() const;

  std::unique_ptr<BmpReader> reader_;  // none for a PNG file
  FileDescriptor pngFile_;
  std::unique_ptr<PngRowReader> pngReader_;  // for a PNG file
  std::optional<TPngFormat> png_;
  std::optional<TJpegFormat> jpeg_;
  int width_ = 0;
  int height_ = 0;
  TPixelFormat format_ = TPixelFormat::pfDevice;
  std::optional<TBitmap> whole_;
  TBitmap top_;
  mutable std::optional<int> writerLayout_;  // WriterLayoutDescriptor's answer
};

// Why a picture cannot be used, in the command line's words (Reason), and the picture's
// size once its headers were read.
struct LoadError {
  std::string message;
  bool sized = false;
  int width = 0;
  int height = 0;
};

// A band for ReadBands: of about 8 MiB, or `bandRows` rows, and at least `least`, within
// the `rows` to be read.
TBitmap NewBand(int W, int rows, int bandRows, int least = 1);

// Tells `error` of `path`: one line on standard error and, with `json`, a JSON object on
// standard output with the error and, once the headers were read, the size.
void ReportLoadError(const std::string& path, const LoadError& error, bool json);

// Opens `path` into `picture` and refuses, with the message a whole load would give, what
// that load refuses, then a picture smaller than a carrier. Nothing when it can be used. With `anySize`, a picture
// of any size is taken.
std::optional<LoadError> TryOpen(const std::string& path, std::optional<PictureFile>& picture, bool streams = true,
                                 bool anySize = false);

// The picture a command works on, opened as TryOpen opens it; a refusal ends the command
// (CliError, kExitUsage, "PATH: reason").
PictureFile OpenPicture(const std::string& path);

// Runs `step`, a step of working on the input picture `path` (reading its pixels, or
// making room for what they hold); its failure ends the command as the input's.
template <typename Step>
auto OnInput(const std::string& path, Step step) -> decltype(step()) {
  try {
    return step();
  } catch (const EBitmapError& e) {
    Fail(kExitUsage, path, Reason(e));
  } catch (const EFileError& e) {
    Fail(kExitUsage, path, Reason(e));
  }
}

}  // namespace velkast::cli
