// hide's carrier against a checker written from the rule's words, over small covers
// (flat, textured, every value 0 or 255) x message lengths (none, 3 bytes, the capacity)
// x plain and sealed: extract gives the message back; every value it reads moved by at
// most 2 (3 from 0 or 255, 1 in the marker row) and has the fields the windows write;
// nothing else changed; and --keep-high-bits gives the windows' bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cli/CliFixtures.h"
#include "codec/Carrier.h"
#include "codec/CodecFixtures.h"
#include "platform/bitmap/BmpReader.h"
#include "platform/bitmap/BmpWriter.h"

namespace velkast::clitest {
namespace {

constexpr int W = 40;
constexpr int H = 24;

TBitmap Cover(const std::string& kind, std::mt19937& rng) {
  TBitmap b = test::Filled(W, H, 0x00FF7F82);
  std::normal_distribution<double> noise(0.0, 3.0);
  for (int y = 0; y < H && kind != "flat"; ++y) {
    for (int i = 0; i < 3 * W; ++i) {
      const double shade = 40 + 4.0 * (i / 3) + 3.0 * y + 15 * (i % 3) + noise(rng);
      b.ScanLine(y)[i] = kind == "textured" ? static_cast<std::uint8_t>(std::clamp(std::lround(shade), 0L, 255L))
                                            : ((i / 3 + y + i) % 3 == 0 ? 255 : 0);
    }
  }
  return b;
}

class CliHideRuleTest : public CliFolderTest {
 protected:
  // The carrier hidden by the command line: `args` after "hide COVER OUT".
  TBitmap Hide(const std::string& cover, const std::string& out, const Args& args) {
    RunSetup setup;
    setup.newSession = true;  // no terminal: a prompt for the passphrase would fail the run
    const RunResult r = RunCli(Args{"hide", cover, out} + args, setup);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    TBitmap carrier;
    LoadBmpFile(carrier, out);
    return carrier;
  }
};

TEST_F(CliHideRuleTest, EveryValueReadMovesLeastAndNothingElseChanges) {
  std::mt19937 rng(26);
  const std::string pass = SaveBytes("pass.txt", "correct horse battery staple\n");
  for (const std::string kind : {"flat", "textured", "0 and 255"}) {
    const TBitmap cover = Cover(kind, rng);
    const std::string coverPath = Save("cover.bmp", cover);
    const std::int32_t capacity = ComputeMaxMessageLength(W, H);
    for (const bool sealed : {false, true}) {
      // A sealed message is only as long as fits once sealed.
      const std::int32_t most = sealed ? std::stoi(RunCli({"capacity", "--seal", coverPath}).out) : capacity;
      for (const std::int32_t length : {0, 3, most}) {
        SCOPED_TRACE(kind + (sealed ? ", sealed" : ", plain") + ", " + std::to_string(length) + " bytes");
        const std::string message = test::RandomBytes(static_cast<std::size_t>(length), rng);
        const std::string messagePath = SaveBytes("message", message);
        Args args{"--binary", "--file", messagePath};
        if (sealed) args = args + Args{"--seal", "--passphrase-file", pass};
        const TBitmap closest = Hide(coverPath, Path("closest.bmp"), args);
        const TBitmap kept = Hide(coverPath, Path("kept.bmp"), args + Args{"--keep-high-bits"});

        // The message comes back; a sealed one through its passphrase.
        RunSetup setup;
        setup.newSession = true;
        const RunResult back = RunCli(Args{"extract", "--binary", Path("closest.bmp")} +
                                          (sealed ? Args{"--passphrase-file", pass} : Args{}),
                                      setup);
        EXPECT_EQ(back.exitCode, 0) << back.err;
        EXPECT_EQ(back.out, sealed ? message : PadToTriplets(message));

        // What the carrier stores (a sealed block differs from run to run): the windows
        // write it byte for byte as --keep-high-bits did.
        const std::int32_t stored = ReadLengthHeader(kept);
        const std::string block = ExtractPayload(kept, W, H, stored);
        TBitmap windows = cover;
        WriteCarrier(windows, W, H, block);
        const std::vector<std::uint8_t> windowsBytes = SaveBmpMemory(windows);
        EXPECT_TRUE(ReadFile(Path("kept.bmp")) == std::string(windowsBytes.begin(), windowsBytes.end()));

        // The closest carrier stores a message of the same length; its values, against
        // the windows' carrier of its own block.
        const std::int32_t closestStored = ReadLengthHeader(closest);
        ASSERT_EQ(closestStored, stored);
        TBitmap replaced = cover;
        WriteCarrier(replaced, W, H, ExtractPayload(closest, W, H, closestStored));
        const auto read = test::ReadPositions(W, H, closestStored);
        for (int y = 0; y < H; ++y) {
          for (std::size_t i = 0; i < closest.Stride(); ++i) {
            const int x = static_cast<int>(i / 3);
            const int c = cover.ScanLine(y)[i];
            const int got = closest.ScanLine(y)[i];
            if (x >= W || !read.count({x, y})) {
              ASSERT_EQ(got, c) << "(" << x << ", " << y << ") is not read";
              continue;
            }
            const int low = y == 1 ? 1 : 3;  // the bits a reader reads
            ASSERT_EQ(got & low, replaced.ScanLine(y)[i] & low) << "(" << x << ", " << y << ")";
            ASSERT_LE(std::abs(got - c), y == 1 ? 1 : (c == 0 || c == 255) ? 3 : 2) << "(" << x << ", " << y << ")";
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace velkast::clitest
