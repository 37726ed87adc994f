#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file/SafeFile.h"
#include "support/Orphans.h"

namespace velkast::test {

// What the tests of the safe writer share: small file helpers, a way to run a step as
// another user, and the folders they work in.

inline constexpr uid_t kNobody = 65534;

inline std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
inline struct stat Stat(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}
inline void Save(const std::string& path, const std::string& text) { WriteFileSafely(path, text.data(), text.size()); }

// The error a save throws; fails the test when there is none.
inline EFileError Caught(const std::string& path, const std::string& text) {
  try {
    Save(path, text);
  } catch (const EFileError& e) {
    return e;
  }
  ADD_FAILURE() << "no error writing " << path;
  return EFileError(FileAction::Write, path, 0);
}

// Runs `body` in a child process as `uid` and returns its exit status (the errno of the
// EFileError it threw, or 0); 128 + n when signal n ended it.
inline int RunAs(uid_t uid, const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The signals take their usual course in the child, whatever the test runner set.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
    int code = 0;
    if (uid != ::geteuid() && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)) {
      ::_exit(250);
    }
    try {
      body();
    } catch (const EFileError& e) {
      code = e.ErrorNumber() == 0 ? 251 : e.ErrorNumber();
    } catch (...) {
      code = 252;
    }
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class SafeFileTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = Base() + "/safefile_XXXXXX";
    ASSERT_NE(::mkdtemp(dir_.data()), nullptr);
  }
  virtual std::string Base() const { return std::filesystem::temp_directory_path().string(); }
  void TearDown() override {
    UseNamedTemporaryFiles(false);
    StopReapingOrphans();
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::vector<std::string> Names(const std::string& folder = {}) const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir((folder.empty() ? dir_ : folder).c_str())) {
      while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static mode_t Mode(const std::string& path) { return Stat(path).st_mode & 07777; }

  std::string dir_;
};

// A folder tree that other users can reach: mkdtemp's own folder is private to its owner.
class SharedTreeTest : public SafeFileTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as other users";
    SafeFileTest::SetUp();
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  }
  void TearDown() override {
    if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
    SafeFileTest::TearDown();
  }
  // Other users must reach the tree, which a build folder below a private one (a home
  // folder, a mktemp -d checkout) does not let them.
  std::string Base() const override { return "/tmp"; }
  std::string Folder(const std::string& name, mode_t mode, uid_t owner) const {
    const std::string path = Path(name);
    EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }
  static std::string File(const std::string& path, const std::string& text, uid_t owner, mode_t mode) {
    Write(path, text);
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }
  static std::string Link(const std::string& target, const std::string& path, uid_t owner) {
    EXPECT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
    EXPECT_EQ(::lchown(path.c_str(), owner, owner), 0);
    return path;
  }

  std::string mounted_;
};

}  // namespace velkast::test
