#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "file/SaveFixtures.h"
#include "platform/file/SafeFile.h"

namespace velkast {
namespace {

using namespace test;

// Mounts exFAT through FUSE where it can; its FUSE servers go to the background before
// the test reaps orphans.
class CleanupHelperTest : public SharedTreeTest {
 protected:
  void TearDown() override {
    for (const std::string& m : fuse_) ::umount2(m.c_str(), MNT_DETACH);
    for (const std::string& d : loops_) std::system(("losetup -d " + d + " 2>/dev/null").c_str());
    SharedTreeTest::TearDown();
  }

  // A new exFAT file system mounted through FUSE (exfat-fuse, on a loop device), open to
  // every user, its files shown as `uid`'s where given; empty, with `why`, where it cannot
  // be had here.
  std::string Exfat(const std::string& name, const std::string& uid, std::string& why) {
    if (std::system("command -v mount.exfat-fuse >/dev/null && command -v mkfs.exfat >/dev/null") != 0) {
      why = "exfat-fuse and exfatprogs are not installed";
      return {};
    }
    const std::string image = Path(name + ".img");
    const std::string at = Path(name);
    ::mkdir(at.c_str(), 0755);
    if (std::system(("truncate -s 8M " + image + " && mkfs.exfat " + image + " >/dev/null 2>&1").c_str()) != 0) {
      why = "cannot make an exFAT image";
      return {};
    }
    FILE* losetup = ::popen(("losetup -f --show " + image + " 2>/dev/null").c_str(), "r");
    char device[64] = {};
    const bool got = losetup != nullptr && std::fgets(device, sizeof device, losetup) != nullptr;
    if (losetup != nullptr) ::pclose(losetup);
    if (!got) {
      why = "no loop device";
      return {};
    }
    loops_.push_back(std::string(device, std::strcspn(device, "\n")));
    const std::string options = "allow_other" + (uid.empty() ? "" : ",uid=" + uid + ",gid=" + uid);
    if (std::system(("mount.exfat-fuse -o " + options + " " + loops_.back() + " " + at + " >/dev/null 2>&1").c_str()) != 0) {
      why = "exfat-fuse cannot mount (no /dev/fuse?)";
      return {};
    }
    fuse_.push_back(at);
    return at;
  }

  std::vector<std::string> fuse_;
  std::vector<std::string> loops_;
};

// Runs `save` as `uid` in a child stopped at each system call, entering and leaving, and
// killed with SIGKILL at stop number `stop`. False where the save ended before it.
bool KilledAtStop(int stop, uid_t uid, const std::function<void()>& save) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (uid != ::geteuid() && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)) {
      ::_exit(250);
    }
    ::prctl(PR_SET_DUMPABLE, 1);
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(251);
    ::raise(SIGSTOP);
    save();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFSTOPPED(status)) {
    ADD_FAILURE() << "the saver did not stop: " << status;
    return false;
  }
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int deliver = 0;
  for (int stops = 0; stops < stop;) {
    ::ptrace(PTRACE_SYSCALL, pid, nullptr, deliver);
    deliver = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      return false;
    }
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      ++stops;
    } else {
      deliver = WSTOPSIG(status);  // a signal of its own, such as its helper's SIGCHLD
    }
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return true;
}

// A save killed with SIGKILL at any moment (at every system call it makes) leaves the old
// file or the new one, whole, and nothing else: no hidden copy survives it, for root and
// for another user, with named temporary files and unnamed ones, and on exFAT through
// FUSE, where every file is shown as the mount's owner's (uid=) or root's.
TEST_F(CleanupHelperTest, SaveKilledAtAnyMomentLeavesNoCopyBehind) {
  struct Place {
    std::string what;
    std::string folder;
    bool named;
  };
  std::vector<Place> places{{"unnamed", Folder("local", 0777, 0), false}, {"named", Folder("named", 0777, 0), true}};
  for (const std::string uid : {"", "1234"}) {
    std::string why;
    const std::string exfat = Exfat("exfat" + uid, uid, why);
    if (exfat.empty()) {
      std::printf("exFAT through FUSE is not tried: %s\n", why.c_str());
      continue;
    }
    places.push_back({"exFAT through FUSE" + (uid.empty() ? std::string() : ", uid=" + uid), exfat, true});
  }
  const std::vector<pid_t> ours = ReapOrphans();
  const std::string old(1000, 'o');
  const std::string fresh(200 * 1024, 'n');
  for (const Place& place : places) {
    for (const uid_t saver : {uid_t{0}, kNobody}) {
      for (const bool replacing : {false, true}) {
        SCOPED_TRACE(place.what + (saver == 0 ? ", root" : ", nobody") + (replacing ? ", replacing" : ", new"));
        const std::string target = place.folder + "/a.bmp";
        int stop = 1;
        for (;; ++stop) {
          if (replacing) {
            Write(target, old);
            ::chown(target.c_str(), saver, saver);
          }
          const bool killed = KilledAtStop(stop, saver, [&] {
            UseNamedTemporaryFiles(place.named);
            Save(target, fresh);
          });
          ReapAllBut(ours);
          const std::vector<std::string> names = Names(place.folder);
          const std::string left = Read(target);
          if (names.empty()) {
            EXPECT_FALSE(replacing) << "at stop " << stop;
          } else {
            EXPECT_EQ(names, std::vector<std::string>{"a.bmp"}) << "at stop " << stop;
            EXPECT_TRUE(left == fresh || (replacing && left == old)) << "at stop " << stop << ": " << left.size();
          }
          ::unlink(target.c_str());
          if (!killed || HasFailure()) break;
        }
        EXPECT_GT(stop, 20);
      }
    }
  }
}

// A saver whose helper has gone removes its named copy itself and fails the save, saying
// why, since a kill would now leave the copy behind; the next save starts a new helper.
TEST_F(CleanupHelperTest, SaverThatLosesItsHelperRemovesItsCopyAndFails) {
  Write(Path("a.txt"), "old");
  const std::string half(64 * 1024, 'h');
  const int status = RunAs(::geteuid(), [&] {
    UseNamedTemporaryFiles(true);
    {
      SafeFileWriter writer(Path("a.txt"), 2 * half.size());
      writer.Write(half.data(), half.size());
      const std::vector<pid_t> helpers = Children();
      if (helpers.size() != 1) ::_exit(100);
      ::kill(helpers[0], SIGKILL);
      int ended = 0;
      ::waitpid(helpers[0], &ended, 0);
      try {
        writer.Write(half.data(), half.size());
        ::_exit(101);
      } catch (const EFileError& e) {
        if (e.Action() != FileAction::Write || std::string(e.what()).find("helper process") == std::string::npos) {
          ::_exit(102);
        }
      }
    }
    if (Read(Path("a.txt")) != "old") ::_exit(103);
    Save(Path("a.txt"), half);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"a.txt"});
  EXPECT_TRUE(Read(Path("a.txt")) == half);
}

// The helper removes only the very file it was given: one that took the registered name
// since (renamed over it here) stays, also where every file is shown as one user's.
TEST_F(CleanupHelperTest, HelperNeverRemovesAFileThatTookTheNameSince) {
  std::vector<std::string> folders{Folder("local", 0755, 0)};
  std::string why;
  if (const std::string exfat = Exfat("exfat", "1234", why); !exfat.empty()) {
    folders.push_back(exfat);
  } else {
    std::printf("exFAT through FUSE is not tried: %s\n", why.c_str());
  }
  const std::vector<pid_t> ours = ReapOrphans();
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      UseNamedTemporaryFiles(true);
      SafeFileWriter writer(folder + "/a.txt", 3);
      writer.Write("new", 3);
      (void)!::write(ready[1], "x", 1);
      char c = 0;
      (void)!::read(go[0], &c, 1);  // killed while it waits
      ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const std::vector<std::string> names = Names(folder);
    ASSERT_EQ(names.size(), 1u);
    ASSERT_EQ(names[0].rfind(".velkast-", 0), 0u) << names[0];
    Write(folder + "/other", "someone else's");
    ASSERT_EQ(::rename((folder + "/other").c_str(), (folder + "/" + names[0]).c_str()), 0);
    ::kill(pid, SIGKILL);
    ReapAllBut(ours);
    EXPECT_EQ(Names(folder), names);
    EXPECT_EQ(Read(folder + "/" + names[0]), "someone else's");
    for (const int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
  }
}

}  // namespace
}  // namespace velkast
