// velkast-cli reads pipes and FIFOs as `cat` does, and names the file when memory runs out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bitmap/BmpBuilder.h"
#include "cli/CliFixtures.h"
#include "codec/Carrier.h"
#include "platform/bitmap/BmpWriter.h"
#include "platform/file/File.h"

namespace velkast::clitest {
namespace {

namespace fs = std::filesystem;

using CliInputTest = CliFolderTest;

TEST_F(CliInputTest, FedPipesAndFifosAreReadAsCatReadsThem) {
  const std::vector<std::uint8_t> bytes = SaveBmpMemory(PatternBitmap(20, 10));
  const std::string file(bytes.begin(), bytes.end());
  const std::string capacity = std::to_string(ComputeMaxMessageLength(20, 10)) + "\n";

  // Standard input is a pipe, as `<(...)` gives one.
  RunResult r = RunCli({"capacity", "/dev/stdin"}, file);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, capacity);

  // A FIFO is waited on until its writer comes.
  const std::string fifo = Path("fifo.bmp");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    try {
      const FileDescriptor fd = OpenFile(fifo, O_WRONLY);
      WriteFully(fd.Get(), file.data(), file.size(), fifo);
    } catch (const EFileError&) {
      // The reader has gone; its result tells.
    }
  });
  r = RunCli({"probe", "--json", fifo});
  writer.join();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"width\":20,\"height\":10"), std::string::npos) << r.out;
}

// Out of memory, the command names the picture and says what there was no memory for. A
// cover read through a pipe is loaded whole; from a file it streams, in far less memory.
TEST_F(CliInputTest, OutOfMemoryNamesThePicture) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit an address-space limit";
#endif
  // 8192 x 8192 RLE8 in 557 KB: 192 MiB of pixels once loaded, as much again for the copy.
  constexpr int kSide = 8192;
  std::vector<std::uint8_t> codes;
  for (int y = 0; y < kSide; ++y) {
    for (int left = kSide; left > 0; left -= 255) {
      codes.insert(codes.end(), {static_cast<std::uint8_t>(std::min(left, 255)), static_cast<std::uint8_t>(y)});
    }
    codes.insert(codes.end(), {0, 0});
  }
  codes.insert(codes.end(), {0, 1});
  std::vector<std::uint32_t> palette;
  for (std::uint32_t i = 0; i < 256; ++i) palette.push_back(test::Rgb(i, 255 - i, i / 2));
  const std::vector<std::uint8_t> bmp = test::BuildBmp(test::Fields(40, kSide, kSide, 8, 1, palette, {}, codes));
  const std::string cover = Path("cover.bmp");
  WriteFile(cover, std::string(bmp.begin(), bmp.end()));
  const std::string out = Path("out.bmp");
  const struct {
    int mebibytes;  // of address space
    const char* message;
  } cases[] = {
      {100, "there is not enough memory to load the picture"},
      {300, "there is not enough memory to copy the picture"},
  };
  for (const auto& c : cases) {
    RunSetup limited;
    limited.launcher = {"/bin/sh", "-c", "ulimit -v " + std::to_string(c.mebibytes * 1024) + " && exec \"$0\" \"$@\""};
    limited.input = std::string(bmp.begin(), bmp.end());
    RunResult r = RunCli({"hide", "/dev/stdin", out, "--text", "x"}, limited);
    EXPECT_EQ(r.exitCode, 2) << c.mebibytes;
    EXPECT_EQ(r.err, "velkast-cli: /dev/stdin: " + std::string(c.message) + "\n");  // in the command line's style
    EXPECT_FALSE(fs::exists(out));
    limited.input.clear();
    r = RunCli({"hide", cover, out, "--text", "x"}, limited);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(RunCli({"extract", out}).out, "x  ");
    fs::remove(out);
  }
}

// A 24-bit picture of 12000 x 8000 pixels (288 MB), sparse but for its headers and top
// rows, which carry a 100 KB message: probe and extract read only those rows, and hide
// holds a band of rows at a time, so all three work in 64 MiB of address space.
TEST_F(CliInputTest, CommandsHoldOnlyThePixelsTheyNeed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit an address-space limit";
#endif
  constexpr int W = 12000;
  constexpr int H = 8000;
  constexpr int kTop = 20;
  std::string message;
  for (int i = 0; message.size() < 100'000; ++i) message += "line " + std::to_string(i) + " of the letter\n";
  message = PadToTriplets(message);
  // The top rows as a picture of their own: its walk runs as the big one's does, since
  // the message ends well above its last rows.
  TBitmap top = PatternBitmap(W, kTop);
  ASSERT_LT(CarrierRows(W, kTop, static_cast<std::int32_t>(message.size())), kTop - 3);
  WriteCarrier(top, W, kTop, message);
  const std::size_t stride = TBitmap::StrideFor(W);
  std::vector<std::uint8_t> head = test::BuildBmp(test::Fields(40, W, H, 24, 0, {}, {}, {}));
  const std::string path = Path("huge.bmp");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  bool made = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
  for (int y = 0; y < kTop && made; ++y) {  // bottom-up: the top row is stored last
    const off_t at = static_cast<off_t>(head.size() + stride * static_cast<std::size_t>(H - 1 - y));
    made = ::pwrite(fd, top.ScanLine(y), stride, at) == static_cast<ssize_t>(stride);
  }
  made = made && ::ftruncate(fd, static_cast<off_t>(head.size() + stride * H)) == 0;
  ::close(fd);
  ASSERT_TRUE(made);

  RunSetup limited;
  limited.launcher = {"/bin/sh", "-c", "ulimit -v " + std::to_string(64 * 1024) + " && exec \"$0\" \"$@\""};
  RunResult r = RunCli({"probe", "--json", path}, limited);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"carrier\":true,\"stored_length\":" + std::to_string(message.size())), std::string::npos)
      << r.out;
  r = RunCli({"extract", path}, limited);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out == message) << r.out.size() << " bytes";

  // Hidden again, as a BMP file and to standard output, band by band.
  const std::string again = PadToTriplets("a new message, hidden band by band");
  r = RunCli({"hide", path, Path("carrier.bmp"), "--text", again}, limited);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(RunCli({"extract", Path("carrier.bmp")}).out, again);
  RunSetup toStdout = limited;
  toStdout.stdoutPath = Path("stdout.bmp");
  r = RunCli({"hide", path, "-", "--text", again}, toStdout);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(ReadFile(Path("stdout.bmp")) == ReadFile(Path("carrier.bmp")));
}

}  // namespace
}  // namespace velkast::clitest
