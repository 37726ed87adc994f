#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliFixtures.h"
#include "codec/Carrier.h"
#include "platform/bitmap/BmpReader.h"
#include "platform/bitmap/TBitmap.h"
#include "platform/png/Png.h"
#include "jpeg/JpegFixtures.h"
#include "platform/picture/AnyPicture.h"
#include "png/PngFixtures.h"

namespace velkast::clitest {
namespace {

namespace fs = std::filesystem;
using test::PngPicture;

// The bytes that a careless text or stream path would change or drop.
const std::string kMessage("\x00\x0D\x0A\xE9\xFF" "ab", 7);

std::string AsText(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

using CliPngTest = CliFolderTest;

::testing::AssertionResult RefusedWithOneLine(const RunResult& r, int code) {
  if (r.exitCode != code) return ::testing::AssertionFailure() << "exit " << r.exitCode << ": " << r.err;
  if (r.err.rfind("velkast-cli: ", 0) != 0 || r.err.find('\n') != r.err.size() - 1) {
    return ::testing::AssertionFailure() << "not one line: [" << r.err << "]";
  }
  return ::testing::AssertionSuccess();
}

// Each colour type and bit depth, interlaced or not, with alpha or not: probed, hidden
// into (as BMP and as PNG, named in any letter case) and extracted from.
TEST_F(CliPngTest, EveryKindOfPngThroughProbeHideAndExtract) {
  for (PngPicture s : test::PngFixtures()) {
    SCOPED_TRACE(s.name);
    s.width = 24;  // room for the message
    s.height = 9;
    const std::string cover = SaveBytes(s.name + ".png", AsText(test::EncodePng(s)));

    RunResult r = RunCli({"probe", "--json", cover});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string format = std::string("\"format\":\"png\",\"colour_type\":\"") +
                               PngColourTypeName(s.colourType) + "\",\"bit_depth\":" + std::to_string(s.bitDepth) + ",";
    EXPECT_NE(r.out.find(format), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"width\":24,\"height\":9,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"carrier\":false"), std::string::npos) << r.out;
    r = RunCli({"probe", cover});
    EXPECT_NE(r.out.find("  colour type:    " + std::string(PngColourTypeName(s.colourType)) + "\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  bit depth:      " + std::to_string(s.bitDepth) + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(RunCli({"capacity", cover}).out, std::to_string(ComputeMaxMessageLength(24, 9)) + "\n");

    for (const std::string name : {"carrier.bmp", "carrier.png", "carrier.PnG"}) {
      SCOPED_TRACE(name);
      const std::string carrier = Path(name);
      r = RunCli({"hide", cover, carrier, "--binary"}, kMessage);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const bool png = name != "carrier.bmp";
      const std::string bytes = ReadFile(carrier);
      EXPECT_EQ(HasPngSignature(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), png);
      r = RunCli({"probe", "--json", carrier});
      EXPECT_NE(r.out.find(png ? "\"format\":\"png\",\"colour_type\":\"truecolour\",\"bit_depth\":8,"
                               : "\"format\":\"24-bit\","),
                std::string::npos)
          << r.out;
      EXPECT_NE(r.out.find("\"carrier\":true,\"stored_length\":9,\"plausible\":true"), std::string::npos) << r.out;
      r = RunCli({"extract", "--binary", carrier});
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(r.out, kMessage + "  ");

      // Apart from the values that took fields, moved by 3 at most, the carrier holds the
      // cover's decoded colours.
      TBitmap loaded;
      if (png) {
        LoadPngFromFile(carrier, loaded);
      } else {
        LoadBmpFile(loaded, carrier);
      }
      int wrong = 0;
      for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 24; ++x) wrong += !ChannelsWithin(loaded.GetPixel(x, y), test::ExpectedColour(s, x, y), 3);
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// A carrier's pixels re-encoded as a 16-bit PNG with alpha (fully transparent pixels
// among them), interlaced, still carry the message: samples scale back exactly, alpha
// is dropped, not composited.
TEST_F(CliPngTest, ACarrierReencodedWithAlphaAndSixteenBitsKeepsItsMessage) {
  const std::string cover = SaveBytes("cover.png", AsText(test::EncodePng({"cover", SPNG_COLOR_TYPE_TRUECOLOR, 8, false, 30, 12})));
  ASSERT_EQ(RunCli({"hide", cover, Path("carrier.png"), "--text", "kept through alpha"}).exitCode, 0);
  TBitmap carrier;
  LoadPngFromFile(Path("carrier.png"), carrier);
  for (const int depth : {8, 16}) {
    SCOPED_TRACE(depth);
    const auto colour = [&carrier](int x, int y) { return carrier.GetPixel(x, y); };
    const std::string again = SaveBytes("again.png", AsText(test::EncodeColours(30, 12, colour, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA,
                                                                                    depth, true)));
    const RunResult r = RunCli({"extract", again});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "kept through alpha");
  }
}

// The kind is chosen by the first bytes: a PNG named .bmp is read as PNG, a BMP named
// .png as BMP, also from a pipe.
TEST_F(CliPngTest, TheFileKindComesFromItsSignatureNotItsName) {
  const std::string png = AsText(test::EncodePng({"rgb", SPNG_COLOR_TYPE_TRUECOLOR, 8, false, 12, 5}));
  const std::string bmp = RawBmp(12, 5, 24, {}, [](int x, int y) { return static_cast<std::uint32_t>(x * 20 + y); });
  EXPECT_NE(RunCli({"probe", "--json", SaveBytes("png.bmp", png)}).out.find("\"format\":\"png\""), std::string::npos);
  EXPECT_NE(RunCli({"probe", "--json", SaveBytes("bmp.png", bmp)}).out.find("\"format\":\"24-bit\""), std::string::npos);
  EXPECT_NE(RunCli({"probe", "--json", "/dev/stdin"}, png).out.find("\"format\":\"png\""), std::string::npos);
  EXPECT_NE(RunCli({"probe", "--json", "/dev/stdin"}, bmp).out.find("\"format\":\"24-bit\""), std::string::npos);
}

// Whether the process is paused on a timer: a reader that looked into a FIFO, found
// fewer bytes than it needs and waits for more. Nothing where /proc does not tell.
std::optional<bool> InTimedPause(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;  // the number of the system call it is in, or "running"
  if (!(file >> first)) return std::nullopt;
  return first == std::to_string(SYS_clock_nanosleep) || first == std::to_string(SYS_nanosleep);
}

bool Ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// A FIFO whose writer sends one byte, waits until the reader has looked and waits for
// more, sends the rest and goes: the first bytes are looked at without being lost, and
// the picture is read to its end although nobody writes any more.
TEST_F(CliPngTest, BmpAndPngCarriersReadFromAFifoWhoseWriterHasGone) {
  const std::string cover = SaveBytes("cover.png", AsText(test::EncodePng({"cover", SPNG_COLOR_TYPE_GRAYSCALE, 8, false, 40, 20})));
  for (const std::string name : {"carrier.bmp", "carrier.png"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(RunCli({"hide", cover, Path(name), "--text", "via a fifo"}).exitCode, 0);
    const std::string bytes = ReadFile(Path(name));
    const std::string fifo = Path("fifo");
    const std::string out = Path("message.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t reader = Start(CliProgram(), {"extract", fifo, "-o", out});
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // once the reader has opened it
    ASSERT_GE(fd, 0);
    [[maybe_unused]] ssize_t n = ::write(fd, bytes.data(), 1);
    for (std::optional<bool> paused; !Ended(reader) && (paused = InTimedPause(reader)) && !*paused;) {
      std::this_thread::yield();
    }
    n = ::write(fd, bytes.data() + 1, bytes.size() - 1);
    ::close(fd);
    // A reader that opened the FIFO again would wait for a writer for ever: until it ends,
    // a writer comes and goes, so that such a fault fails here instead of hanging.
    while (!Ended(reader)) {
      if (const int again = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); again >= 0) ::close(again);
      std::this_thread::yield();
    }
    EXPECT_EQ(WaitCli(reader), 0);
    EXPECT_EQ(ReadFile(out), "via a fifo  ");
    fs::remove(fifo);
  }
}

TEST_F(CliPngTest, BadPngFilesAreRefusedWithExitTwoAndOneLine) {
  const std::vector<std::uint8_t> good = test::EncodePng({"rgb", SPNG_COLOR_TYPE_TRUECOLOR, 8, false, 40, 30});
  std::vector<std::uint8_t> badCrc = good;
  badCrc[29] ^= 1;
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"cut.png", AsText(good).substr(0, good.size() - 40), "the PNG file is truncated\n"},
      {"signature.png", AsText(good).substr(0, 12), "the PNG file is truncated\n"},
      {"crc.png", AsText(badCrc), "the PNG file is damaged: "},
      {"huge.png", AsText(test::WithSize(good, 30000, 20000)), "the picture is too large: 30000 x 20000 pixels\n"},
      {"text.png", "not a picture at all\n", "the file is not a picture: neither a BMP, a PNG nor a JPEG file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = SaveBytes(c.name, c.bytes);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"probe", file}, {"hide", file, Path("out.png"), "--text", "x"}, {"extract", file},
          {"capacity", file}}) {
      const RunResult r = RunCli(args);
      EXPECT_TRUE(RefusedWithOneLine(r, 2)) << args[0];
      EXPECT_EQ(r.err.rfind("velkast-cli: " + file + ": " + c.message, 0), 0u) << r.err;
    }
    EXPECT_FALSE(fs::exists(Path("out.png")));
  }
}

// A JPEG photo is a cover, turned upright as its EXIF block says; its carrier is a PNG or a
// BMP file, and an output name of a kind that would lose the message is refused.
TEST_F(CliPngTest, AJpegPhotoIsACoverAndLossyOutputNamesAreRefused) {
  test::JpegPicture p;
  p.width = 40;
  p.height = 24;
  p.colour = [](int x, int y) { return static_cast<std::uint32_t>(x * 6 << 16 | y * 10 << 8 | 0x80); };
  const std::string photo = SaveBytes("photo.jpg", test::WithSegment(test::EncodeJpeg(p), test::ExifSegment(6)));
  const RunResult probed = RunCli({"probe", "--json", photo});
  EXPECT_NE(probed.out.find("\"width\":24,\"height\":40,\"format\":\"jpeg\",\"carrier\":false"), std::string::npos)
      << probed.out;
  const RunResult extracted = RunCli({"extract", photo});
  EXPECT_EQ(extracted.exitCode, 1);
  EXPECT_EQ(extracted.err, "velkast-cli: " + photo + ": this picture carries no message: a JPEG file cannot keep one\n");
  for (const char* name : {"out.png", "out.bmp"}) {
    SCOPED_TRACE(name);
    const RunResult hidden = RunCli({"hide", photo, Path(name), "--text", "Meet at noon"});
    EXPECT_EQ(hidden.exitCode, 0) << hidden.err;
    EXPECT_EQ(RunCli({"extract", Path(name)}).out, "Meet at noon");
    TBitmap carrier;
    LoadPictureFile(Path(name), carrier);
    EXPECT_EQ(carrier.Width(), 24);
    EXPECT_EQ(carrier.Height(), 40);
  }
  const struct {
    const char* name;
    const char* kind;
  } lossy[] = {{"o.jpg", "JPEG"}, {"o.JPEG", "JPEG"}, {"o.gif", "GIF"}, {"o.webp", "WebP"}};
  for (const auto& c : lossy) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunCli({"hide", photo, Path(c.name), "--text", "x"});
    EXPECT_TRUE(RefusedWithOneLine(r, 2));
    EXPECT_EQ(r.err.rfind("velkast-cli: " + Path(c.name) + ": the message would not survive in a " + c.kind + " file", 0),
              0u)
        << r.err;
    EXPECT_FALSE(fs::exists(Path(c.name)));
  }
  p.space = JCS_CMYK;
  const std::string print = SaveBytes("print.jpg", test::EncodeJpeg(p));
  const RunResult r = RunCli({"hide", print, Path("print.png"), "--text", "x"});
  EXPECT_TRUE(RefusedWithOneLine(r, 2));
  EXPECT_EQ(r.err, "velkast-cli: " + print + ": the JPEG file holds CMYK colour, which is not supported\n");
}

// A PNG file is decoded from the top only as far as a command needs: cut after the marker
// row and the length header, probe answers from them, and extract of a message in the
// rows before the cut gives it back; hide, which needs every row, refuses the file, as
// does every command for a file cut before the rows it needs.
TEST_F(CliPngTest, APngCutAfterTheRowsACommandNeedsIsReadThatFar) {
  constexpr int W = 200;
  constexpr int H = 300;
  TBitmap picture;
  picture.Allocate(W, H, TPixelFormat::pf24bit);
  std::uint32_t seed = 17;
  for (int y = 0; y < H; ++y) {
    for (std::size_t i = 0; i < picture.Stride(); ++i) {
      seed = seed * 1664525u + 1013904223u;  // noise, which compresses to about the rows' size
      picture.ScanLine(y)[i] = static_cast<std::uint8_t>(seed >> 24);
    }
  }
  const std::string message = PadToTriplets("read from the top rows only");
  WriteCarrier(picture, W, H, message);
  const std::string png = AsText(SavePngToMemory(picture));
  const std::string cut = SaveBytes("cut.png", png.substr(0, png.size() / 2));
  RunResult r = RunCli({"probe", "--json", cut});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"carrier\":true,\"stored_length\":" + std::to_string(message.size()) + ",\"plausible\":true"),
            std::string::npos)
      << r.out;
  r = RunCli({"extract", cut});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, message);
  EXPECT_EQ(RunCli({"capacity", cut}).out, std::to_string(ComputeMaxMessageLength(W, H)) + "\n");
  r = RunCli({"hide", cut, Path("out.bmp"), "--text", "x"});
  EXPECT_TRUE(RefusedWithOneLine(r, 2));
  EXPECT_EQ(r.err, "velkast-cli: " + cut + ": the PNG file is truncated\n");
  EXPECT_FALSE(fs::exists(Path("out.bmp")));

  // Cut within the first rows: two rows of noise do not fit in 1,000 bytes.
  const std::string early = SaveBytes("early.png", png.substr(0, 1000));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"probe", early}, {"extract", early},
                                               {"hide", early, Path("out.bmp"), "--text", "x"}}) {
    r = RunCli(args);
    EXPECT_TRUE(RefusedWithOneLine(r, 2)) << args[0];
    EXPECT_EQ(r.err, "velkast-cli: " + early + ": the PNG file is truncated\n") << args[0];
  }
  EXPECT_FALSE(fs::exists(Path("out.bmp")));
}

// ImageMagick's conversion of a PNG carrier to a 24-bit BMP keeps the pixels and so the
// message, for the command line and for the bitmap the windows load.
TEST_F(CliPngTest, APngCarrierConvertedToBmpByImageMagickOpensWithItsMessage) {
  // The real ImageMagick, not a stand-in of the same name.
  if (std::system("convert -version 2>/dev/null | grep -q '^Version: ImageMagick'") != 0) {
    GTEST_SKIP() << "ImageMagick's convert is not installed";
  }
  const std::string cover = SaveBytes("cover.png", AsText(test::EncodePng({"cover", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, true, 50, 20})));
  const std::string carrier = Path("carrier.png");
  ASSERT_EQ(RunCli({"hide", cover, carrier, "--text", "through ImageMagick"}).exitCode, 0);
  const std::string bmp = Path("converted.bmp");
  const std::string command = "convert '" + carrier + "' -type TrueColor 'BMP3:" + bmp + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  const RunResult r = RunCli({"extract", bmp});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "through ImageMagick  ");

  TBitmap opened;
  LoadBmpFile(opened, bmp);
  ASSERT_EQ(opened.PixelFormat(), TPixelFormat::pf24bit);
  ASSERT_TRUE(HasMarker(opened, opened.Width()));
  const std::int32_t length = ReadLengthHeader(opened);
  ASSERT_TRUE(IsPlausibleLength(length, opened.Width(), opened.Height()));
  EXPECT_EQ(ExtractPayload(opened, opened.Width(), opened.Height(), length), "through ImageMagick  ");
}

}  // namespace
}  // namespace velkast::clitest
