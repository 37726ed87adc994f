#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/bitmap/SafeFile.h"
#include "platform/bitmap/TBitmap.h"

namespace velkast {
namespace {

class SafeFileTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::string(VELKAST_BINARY_DIR) + "/safefile_XXXXXX";
    ASSERT_NE(::mkdtemp(dir_.data()), nullptr);
  }
  void TearDown() override {
    for (const std::string& name : Names()) ::unlink((dir_ + "/" + name).c_str());
    ::rmdir(dir_.c_str());
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir_.c_str())) {
      while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      ::closedir(d);
    }
    return names;
  }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
  }
  static EFileWriteError Caught(const std::string& path, const std::string& text) {
    try {
      WriteFileSafely(path, text.data(), text.size());
    } catch (const EFileWriteError& e) {
      return e;
    }
    ADD_FAILURE() << "no error writing " << path;
    return EFileWriteError(WriteFailure::Write, path, 0, "");
  }

  std::string dir_;
};

TEST_F(SafeFileTest, CreatesNewFileWithUmaskMode) {
  const mode_t mask = ::umask(022);
  WriteFileSafely(Path("a.txt"), "hello", 5);
  ::umask(mask);
  EXPECT_EQ(Read(Path("a.txt")), "hello");
  EXPECT_EQ(Mode(Path("a.txt")), 0644u);
  EXPECT_EQ(Names(), std::vector<std::string>{"a.txt"});
}

TEST_F(SafeFileTest, ReplacesExistingFileKeepingItsMode) {
  Write(Path("a.txt"), "a much longer old content");
  ::chmod(Path("a.txt").c_str(), 0640);
  WriteFileSafely(Path("a.txt"), "new", 3);
  EXPECT_EQ(Read(Path("a.txt")), "new");
  EXPECT_EQ(Mode(Path("a.txt")), 0640u);
  EXPECT_EQ(Names(), std::vector<std::string>{"a.txt"});
}

TEST_F(SafeFileTest, SymlinkTargetIsReplacedAndLinkKept) {
  Write(Path("target.txt"), "old");
  ASSERT_EQ(::symlink("target.txt", Path("link.txt").c_str()), 0);
  WriteFileSafely(Path("link.txt"), "new", 3);
  struct stat st {};
  ASSERT_EQ(::lstat(Path("link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Read(Path("target.txt")), "new");
}

TEST_F(SafeFileTest, DanglingSymlinkCreatesItsTarget) {
  ASSERT_EQ(::symlink("made.txt", Path("link.txt").c_str()), 0);
  WriteFileSafely(Path("link.txt"), "x", 1);
  EXPECT_EQ(Read(Path("made.txt")), "x");
}

TEST_F(SafeFileTest, ReadOnlyFileIsRefusedAndUnchangedAlsoForRoot) {
  Write(Path("ro.txt"), "keep");
  ::chmod(Path("ro.txt").c_str(), 0444);
  const EFileWriteError e = Caught(Path("ro.txt"), "new");
  EXPECT_EQ(e.Failure(), WriteFailure::Create);
  EXPECT_EQ(e.Path(), Path("ro.txt"));
  EXPECT_NE(std::string(e.what()).find(Path("ro.txt")), std::string::npos) << e.what();
  EXPECT_EQ(Read(Path("ro.txt")), "keep");
  EXPECT_EQ(Names(), std::vector<std::string>{"ro.txt"});
}

TEST_F(SafeFileTest, UncreatablePathsFailWithCreate) {
  Write(Path("file"), "x");
  for (const std::string& path : {Path("missing/a.txt"), Path("file/a.txt"), Path("")}) {
    const EFileWriteError e = Caught(path, "new");
    EXPECT_EQ(e.Failure(), WriteFailure::Create) << path;
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"file"});
}

TEST_F(SafeFileTest, FullDiskKeepsExistingFileAndLeavesNoTemp) {
  Write(Path("a.bin"), "original");
  const std::string big(64 * 1024, 'z');
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const EFileWriteError e = Caught(Path("a.bin"), big);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(e.Failure(), WriteFailure::Write);
  EXPECT_EQ(e.ErrorNumber(), EFBIG);
  EXPECT_EQ(Read(Path("a.bin")), "original");
  EXPECT_EQ(Names(), std::vector<std::string>{"a.bin"});
}

TEST_F(SafeFileTest, WriterWithoutCommitLeavesTargetUntouched) {
  Write(Path("a.txt"), "old");
  {
    SafeFileWriter writer(Path("a.txt"));
    writer.Write("new", 3);
  }
  EXPECT_EQ(Read(Path("a.txt")), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"a.txt"});
}

TEST_F(SafeFileTest, DeviceIsWrittenDirectlyNeverReplaced) {
  struct stat st {};
  if (::stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full";
  const EFileWriteError e = Caught("/dev/full", "data");
  EXPECT_EQ(e.Failure(), WriteFailure::Write);
  EXPECT_EQ(e.ErrorNumber(), ENOSPC);
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // A device that takes the bytes: the save succeeds and /dev/null stays a device.
  WriteFileSafely("/dev/null", "data", 4);
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(SafeFileTest, BitmapSaveFailureKeepsExistingFile) {
  Write(Path("a.bmp"), "original");
  TBitmap bmp;
  bmp.SetSize(10, 10);
  EXPECT_THROW(bmp.SaveToFile("/dev/full"), EBitmapError);
  ::chmod(Path("a.bmp").c_str(), 0444);
  EXPECT_THROW(bmp.SaveToFile(Path("a.bmp")), EBitmapError);
  EXPECT_EQ(Read(Path("a.bmp")), "original");
  EXPECT_EQ(Names(), std::vector<std::string>{"a.bmp"});
}

}  // namespace
}  // namespace velkast
