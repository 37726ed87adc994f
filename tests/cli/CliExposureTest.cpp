// exposure: every way of reading a picture (a BMP read band by band, a PNG decoded from
// the top, a run-length BMP decoded from the bottom, a stream read whole) gives the scan
// of the whole picture; the report's verdicts, its JSON and its errors; hide --report.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/CliFixtures.h"
#include "cli/Exposure.h"
#include "cli/Picture.h"
#include "codec/Carrier.h"
#include "codec/CodecFixtures.h"
#include "codec/Exposure.h"
#include "platform/bitmap/BmpReader.h"
#include "platform/bitmap/BmpWriter.h"
#include "platform/png/Png.h"

namespace velkast::clitest {
namespace {

WsExposure ScanWhole(const TBitmap& picture) {
  WsScan scan(picture.Width(), picture.Height(), false);
  for (int y = 0; y < picture.Height(); ++y) scan.Add(picture.ScanLine(y));
  return SummarizeWs(scan, picture.Height());
}

void ExpectSameScan(const cli::PictureExposure& got, const WsExposure& want) {
  for (int p = 0; p < kWsPlanes; ++p) {
    EXPECT_NEAR(got.ws.rate[p], want.rate[p], 1e-9);
    EXPECT_NEAR(got.ws.topRate[p], want.topRate[p], 1e-9);
  }
  EXPECT_EQ(got.ws.dataEnd, want.dataEnd);
  EXPECT_EQ(got.ws.flagged, want.flagged);
}

// An RLE8 file of `picture`'s first channel as palette indices (a grey palette), each
// pixel a run of one, rows bottom-up.
std::string RunLengthGreys(const TBitmap& picture) {
  const int w = picture.Width();
  const int h = picture.Height();
  std::string codes;
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) codes += std::string{'\x01', static_cast<char>(picture.ScanLine(y)[3 * x])};
    codes += std::string("\0\0", 2);
  }
  codes += std::string("\0\x01", 2);
  const auto le = [](std::uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
  };
  const std::uint32_t offset = 14 + 40 + 1024;
  std::string file = "BM" + le(offset + static_cast<std::uint32_t>(codes.size()), 4) + le(0, 4) + le(offset, 4);
  file += le(40, 4) + le(static_cast<std::uint32_t>(w), 4) + le(static_cast<std::uint32_t>(h), 4) + le(1, 2) + le(8, 2) +
          le(1, 4) + le(static_cast<std::uint32_t>(codes.size()), 4) + le(2835, 4) + le(2835, 4) + le(256, 4) + le(0, 4);
  for (std::uint32_t g = 0; g < 256; ++g) file += le(g * 0x010101u, 4);
  return file + codes;
}

class CliExposureTest : public CliFolderTest {};

TEST_F(CliExposureTest, EveryWayOfReadingGivesTheScanOfTheWholePicture) {
  const TBitmap cover = test::PhotoLike(150, 120, 20, 230, 2, 5);
  TBitmap carrier = cover;
  std::mt19937 rng(1);
  WriteCarrier(carrier, 150, 120, test::RandomBytes(3000, rng));
  for (const TBitmap* picture : {&cover, static_cast<const TBitmap*>(&carrier)}) {
    SCOPED_TRACE(picture == &cover ? "cover" : "carrier");
    const WsExposure want = ScanWhole(*picture);
    const std::vector<std::uint8_t> bmp = SaveBmpMemory(*picture);
    const std::vector<std::uint8_t> png = SavePngToMemory(*picture);
    for (const auto& [name, bytes] : {std::pair{"picture.bmp", bmp}, {"picture.png", png}}) {
      SCOPED_TRACE(name);
      const std::string path = SaveBytes(name, std::string(bytes.begin(), bytes.end()));
      cli::PictureFile file(path);
      const cli::PictureExposure got = cli::ScanExposure(file);
      ExpectSameScan(got, want);
      EXPECT_EQ(got.marker, picture == &carrier);
    }
  }
  // Run-length data comes from the bottom up; an 8-bit picture never has the marker.
  const std::string rle = SaveBytes("rle.bmp", RunLengthGreys(carrier));
  TBitmap loaded;
  LoadBmpFile(loaded, rle);
  TBitmap greys;
  greys.AssignAs24Bit(loaded);
  cli::PictureFile file(rle);
  ASSERT_EQ(file.BandOrder(), cli::PictureFile::Bands::BottomFirst);
  const cli::PictureExposure got = cli::ScanExposure(file);
  ExpectSameScan(got, ScanWhole(greys));
  EXPECT_FALSE(got.marker);
}

// A cover, the windows' carrier of a message of half its capacity (its payload rows
// estimate 1 on both planes), and a file that does not exist: one JSON line each, the
// error also on standard error, status 2; a stream reads as the file does; the text
// ends in the verdict; hide --report prints what exposure prints of the carrier.
TEST_F(CliExposureTest, VerdictsJsonErrorsAndHideReport) {
  const TBitmap cover = test::PhotoLike(300, 200, 20, 230, 2, 8);
  const std::string coverPath = Save("cover.bmp", cover);
  const std::string kept = Path("kept.bmp");
  const std::int32_t length = ComputeMaxMessageLength(300, 200) / 2 / 3 * 3;
  const std::string message = SaveBytes("message", std::string(static_cast<std::size_t>(length), 'x'));
  ASSERT_EQ(RunCli({"hide", coverPath, kept, "--file", message, "--keep-high-bits"}).exitCode, 0);

  RunResult r = RunCli({"exposure", "--json", coverPath, kept, Path("missing.bmp")});
  EXPECT_EQ(r.exitCode, 2);
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_NE(lines[0].find("\"marker\":false,\"flagged\":false,\"verdict\":\"looks like an ordinary photo to generic LSB "
                          "detectors\"}"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find("\"data_end\":null"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\"marker\":true,\"flagged\":true,\"verdict\":\"a generic LSB detector would flag this "
                          "picture\"}"),
            std::string::npos)
      << lines[1];
  const std::size_t end = lines[1].find("\"data_end\":");
  ASSERT_NE(end, std::string::npos);
  // Where the payload's last row ends.
  EXPECT_NEAR(std::stoi(lines[1].substr(end + 11)), CarrierRows(300, 200, length), 1) << lines[1];
  EXPECT_EQ(lines[2].rfind("{\"file\":\"" + Path("missing.bmp") + "\",\"error\":", 0), 0u) << lines[2];
  EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;

  // A picture too small for a carrier is scanned all the same: too small to estimate.
  r = RunCli({"exposure", "--json", Save("tiny.bmp", test::PhotoLike(5, 3, 20, 230, 2, 1))});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"width\":5,\"height\":3,\"plane0\":0.000,\"plane1\":0.000,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"marker\":false,\"flagged\":false"), std::string::npos) << r.out;

  r = RunCli({"exposure", "--json", "/dev/stdin"}, ReadFile(coverPath));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.substr(r.out.find(",\"width\"")), lines[0].substr(lines[0].find(",\"width\"")) + "\n");

  const std::string text = RunCli({"exposure", kept}).out;
  EXPECT_EQ(text.rfind(kept + ":\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n  a generic LSB detector would flag this picture\n"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');

  const std::string reported = Path("reported.bmp");
  r = RunCli({"hide", coverPath, reported, "--file", message, "--report"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, RunCli({"exposure", reported}).out);
  EXPECT_NE(r.out.find("  marker row:     yes"), std::string::npos) << r.out;

  r = RunCli({"hide", coverPath, "-", "--text", "abc", "--report"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("--report reads the carrier back from OUT, which must be a file"), std::string::npos) << r.err;
  r = RunCli({"hide", coverPath, "/dev/null", "--text", "abc", "--report"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "velkast-cli: /dev/null: --report reads the carrier back, which only a regular file allows\n");
}

}  // namespace
}  // namespace velkast::clitest
