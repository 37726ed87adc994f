#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/file/File.h"
#include "support/TempFolder.h"

namespace velkast {
namespace {

// Buffers of 5, 0 and 7 bytes over one string, as the vectored reads fill them.
struct Buffers {
  std::string bytes = std::string(12, '.');
  std::array<iovec, 3> iov{{{bytes.data(), 5}, {bytes.data() + 5, 0}, {bytes.data() + 5, 7}}};
};

// The vectored reads fill every buffer in turn across short reads, and stop where the
// input ends.
TEST(FileRead, VectoredReadsFillTheBuffersInTurnAcrossShortReads) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  // A few bytes at a time, each once the reader has taken the last: each read returns little.
  std::thread writer([fd = ends[1]] {
    for (const char* piece : {"ab", "cdefg", "h", "ij"}) {
      if (::write(fd, piece, std::char_traits<char>::length(piece)) <= 0) break;
      for (int queued = 1; ::ioctl(fd, FIONREAD, &queued) == 0 && queued > 0;) ::sched_yield();
    }
    ::close(fd);
  });
  Buffers b;
  EXPECT_EQ(ReadUpTo(ends[0], b.iov, "pipe"), 10u);
  writer.join();
  ::close(ends[0]);
  EXPECT_EQ(b.bytes, "abcdefghij..");

  const test::TempFolder dir;
  const std::string path = dir.Path("read_at.bin");
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs("0123456789ABCDEF", f);
  std::fclose(f);
  FileDescriptor fd = OpenFile(path, O_RDONLY);
  Buffers at;
  EXPECT_EQ(ReadUpToAt(fd.Get(), at.iov, 6, path), 10u);  // the file ends first
  EXPECT_EQ(at.bytes, "6789ABCDEF..");
  Buffers whole;
  EXPECT_EQ(ReadUpToAt(fd.Get(), whole.iov, 1, path), 12u);
  EXPECT_EQ(whole.bytes, "123456789ABC");
}

}  // namespace
}  // namespace velkast
