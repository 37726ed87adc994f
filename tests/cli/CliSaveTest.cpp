// How velkast-cli's saves end when the disk, the file system or a signal gets in the
// way: the old file, the new one, or one that no reader takes for a carrier, and never a
// copy of the message under another name. Writes are made to fail or stall by a shim
// loaded with LD_PRELOAD; FUSE and loop-mounted file systems are set up where root can.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/CliFixtures.h"
#include "platform/bitmap/BmpWriter.h"
#include "support/Orphans.h"

namespace velkast::clitest {
namespace {

namespace fs = std::filesystem;

class CliSaveTest : public CliFolderTest {
 protected:
  void TearDown() override {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    test::StopReapingOrphans();
    CliFolderTest::TearDown();
  }

  std::vector<std::string> Names(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The names in `folder` once a FUSE file system has let go of the files it hid: one
  // removed while still open there lives on as ".fuse_hidden…" until its last release,
  // which reaches the file system after the process that held it has gone.
  std::vector<std::string> NamesOnceReleased(const fs::path& folder) const {
    const auto hidden = [&] {
      const std::vector<std::string> names = Names(folder);
      return std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.rfind(".fuse_hidden", 0) == 0; });
    };
    const int watch = ::inotify_init1(IN_CLOEXEC);
    EXPECT_GE(::inotify_add_watch(watch, folder.c_str(), IN_DELETE | IN_MOVED_FROM), 0);
    alignas(inotify_event) char events[4096];
    pollfd ready{watch, POLLIN, 0};
    while (hidden() && ::poll(&ready, 1, 10000) == 1) (void)!::read(watch, events, sizeof events);
    ::close(watch);
    return Names(folder);
  }

  // The command line run by env with the shim loaded and `settings` in its environment.
  Args Shimmed(const Args& settings, const Args& args) const {
    Args all = {"LD_PRELOAD=" VELKAST_WRITE_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
                "VELKAST_SHIM_MARK=" + Mark()};
    all.insert(all.end(), settings.begin(), settings.end());
    all.push_back(CliProgram());
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
  std::string Mark() const { return (scratch_ / "mark").string(); }
  // Whether process `pid` has a handler for `signal` (its SigCgt mask).
  static bool Catches(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigCgt:", 0) == 0) return ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) != 0;
    }
    ADD_FAILURE() << "no SigCgt for " << pid;
    return false;
  }
  // Starts the shimmed program and waits until the shim has begun its stall (made its mark).
  pid_t StartStalled(const Args& settings, const Args& args) const {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    EXPECT_GE(::inotify_add_watch(watch, scratch_.c_str(), IN_CREATE), 0);
    const pid_t pid = Start("/usr/bin/env", Shimmed(settings, args));
    alignas(inotify_event) char events[4096];
    pollfd ready{watch, POLLIN, 0};
    while (!fs::exists(Mark()) && ::poll(&ready, 1, 30000) == 1) {
      (void)!::read(watch, events, sizeof events);
    }
    ::close(watch);
    EXPECT_TRUE(fs::exists(Mark())) << "the save never reached the stall";
    return pid;
  }
  RunResult RunShimmed(const Args& settings, const Args& args) const {
    RunSetup setup;
    setup.launcher = {"/usr/bin/env"};
    const Args all = Shimmed(settings, {});
    setup.launcher.insert(setup.launcher.end(), all.begin(), all.end() - 1);
    return RunCli(args, setup);
  }

  // A carrier of `message` at `name` (200 x 100 pixels, 60 kB).
  std::string Carrier(const std::string& name, const std::string& message) const {
    if (!fs::exists(Cover())) SaveBmpFile(PatternBitmap(200, 100), Cover());
    EXPECT_EQ(RunCli({"hide", Cover(), Path(name), "--text", message}).exitCode, 0);
    return Path(name);
  }
  std::string Cover() const { return (scratch_ / "cover.bmp").string(); }

  // Mounts a file system of `type` in a loop file of `megabytes`, made by `mkfs`; the
  // reason where it cannot.
  std::string LoopMount(const std::string& type, int megabytes, const std::string& mkfs, fs::path& at) {
    if (::geteuid() != 0) return "needs root to mount";
    const fs::path image = scratch_ / (type + ".img");
    at = scratch_ / type;
    fs::create_directory(at);
    const std::string make = "truncate -s " + std::to_string(megabytes) + "M " + image.string() + " && " + mkfs +
                             " " + image.string() + " >/dev/null 2>&1 && mount -o loop " + image.string() + " " +
                             at.string() + " 2>/dev/null";
    if (std::system(make.c_str()) != 0) return "cannot make and loop-mount " + type;
    mounts_.push_back(at.string());
    return {};
  }
  // bindfs over a new folder; the reason where it cannot.
  std::string FuseMount(fs::path& at, fs::path& below) {
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) return "needs root and /dev/fuse";
    if (std::system("command -v bindfs >/dev/null") != 0) return "bindfs is not installed";
    below = scratch_ / "below";
    at = scratch_ / "fuse";
    fs::create_directories(below);
    fs::create_directories(at);
    if (std::system(("bindfs " + below.string() + " " + at.string()).c_str()) != 0) return "bindfs cannot mount";
    mounts_.push_back(at.string());
    return {};
  }

  std::vector<std::string> mounts_;
};

// A save in place (here: the output has a second hard link) killed half way, or stopped by
// a full disk, leaves a file that extract and probe refuse, never the old header over a
// mixture of rows that still gives the old message; a failure says the old file is lost.
TEST_F(CliSaveTest, InPlaceSaveEndedHalfWayLeavesNoPlausibleCarrier) {
  const std::string out = Carrier("out.bmp", "old message");
  ASSERT_EQ(::link(out.c_str(), Path("link.bmp").c_str()), 0);
  const Args hide = {"hide", Cover(), out, "--text", "new message"};
  const pid_t pid = StartStalled({"VELKAST_SHIM_AFTER=30000", "VELKAST_SHIM_ACTION=stall"}, hide);
  ::kill(pid, SIGKILL);
  EXPECT_EQ(WaitCli(pid), 128 + SIGKILL);
  EXPECT_EQ(RunCli({"extract", out}).exitCode, 2);
  EXPECT_EQ(RunCli({"probe", out}).exitCode, 2);

  const RunResult failed = RunShimmed({"VELKAST_SHIM_AFTER=30000", "VELKAST_SHIM_ACTION=fail"}, hide);
  EXPECT_EQ(failed.exitCode, 3);
  EXPECT_NE(failed.err.find("No space left on device; the old file was damaged"), std::string::npos) << failed.err;
  EXPECT_EQ(RunCli({"extract", out}).exitCode, 2);
  // Nothing in the way: the new carrier, whole.
  EXPECT_EQ(RunCli(hide).exitCode, 0);
  EXPECT_EQ(RunCli({"extract", Path("link.bmp")}).out, "new message ");
}

// Killed (kill -9) between putting the new file under a hidden name and renaming it over
// the old one, a save leaves the old file and no copy of the message.
TEST_F(CliSaveTest, SaveKilledBeforeItsRenameLeavesNoCopyOfTheMessage) {
  const std::string carrier = Carrier("carrier.bmp", "the secret");
  fs::copy_file(carrier, scratch_ / "carrier.bmp");
  fs::remove(carrier);
  WriteFile(Path("out.txt"), "old");
  const std::vector<pid_t> ours = test::ReapOrphans();
  const pid_t pid =
      StartStalled({"VELKAST_SHIM_STALL_RENAME=1"}, {"extract", (scratch_ / "carrier.bmp").string(), "-o", Path("out.txt")});
  ::kill(pid, SIGKILL);
  EXPECT_EQ(WaitCli(pid), 128 + SIGKILL);
  test::ReapAllBut(ours);  // the helper, which removes the hidden name once the save has gone
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"out.txt"});
  EXPECT_EQ(ReadFile(Path("out.txt")), "old");
}

// A write that stops answering (a FUSE daemon that stopped) does not keep Ctrl-C or
// SIGTERM from ending the save: at once where the new file is written aside, after a few
// seconds without progress where it is written in place. Neither leaves a copy of the
// message, and the file written in place is no carrier.
TEST_F(CliSaveTest, StalledSaveEndsOnSigtermAndSigint) {
  const std::string carrier = (scratch_ / "carrier.bmp").string();
  fs::rename(Carrier("carrier.bmp", "the secret"), carrier);
  // A new file is started as a copy of the cover, so the first row written stalls; in
  // place, one well after the first bytes, which are kept back.
  struct StallCase {
    const char* what;
    bool inPlace;
    int signal;
    const char* after;
  };
  const std::vector<pid_t> ours = test::ReapOrphans();
  const StallCase cases[] = {
      {"replacing, SIGTERM", false, SIGTERM, "VELKAST_SHIM_AFTER=100"},
      {"replacing, SIGINT", false, SIGINT, "VELKAST_SHIM_AFTER=100"},
      {"in place, SIGTERM", true, SIGTERM, "VELKAST_SHIM_AFTER=30000"},
  };
  for (const StallCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Mark());
    const std::string out = Carrier("out.bmp", "old message");
    if (c.inPlace) {
      ASSERT_EQ(::link(out.c_str(), Path("link.bmp").c_str()), 0);
    }
    const pid_t pid =
        StartStalled({c.after, "VELKAST_SHIM_ACTION=stall"}, {"hide", Cover(), out, "--text", "new message"});
    // Written aside, the signal keeps its usual course, which ends the process at once; in
    // place it is held back until the stalled write has made no progress for a while.
    EXPECT_EQ(Catches(pid, c.signal), c.inPlace);
    ::kill(pid, c.signal);
    EXPECT_EQ(WaitCli(pid), 128 + c.signal);
    const std::vector<std::string> expected =
        c.inPlace ? std::vector<std::string>{"link.bmp", "out.bmp"} : std::vector<std::string>{"out.bmp"};
    test::ReapAllBut(ours);
    EXPECT_EQ(Names(dir_), expected);
    const RunResult left = RunCli({"extract", out});
    EXPECT_EQ(left.exitCode, c.inPlace ? 2 : 0);
    if (!c.inPlace) {
      EXPECT_EQ(left.out, "old message ");
    }
    fs::remove(out);
    fs::remove(Path("link.bmp"));
  }
}

// Some file systems (a FUSE FAT mount) refuse a truncation to the file's own size: the
// writer truncates only where the size changes.
TEST_F(CliSaveTest, TruncationToTheSameSizeIsNeverAsked) {
  const std::string carrier = (scratch_ / "carrier.bmp").string();
  fs::rename(Carrier("carrier.bmp", "twelve bytes"), carrier);
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "replacing");
    WriteFile(Path("out.txt"), "same length!");
    if (inPlace) {
      ASSERT_EQ(::link(Path("out.txt").c_str(), Path("link.txt").c_str()), 0);
    }
    const RunResult r = RunShimmed({"VELKAST_SHIM_TRUNCATE_SAME=1"}, {"extract", carrier, "-o", Path("out.txt")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(Path("out.txt")), "twelve bytes");
    fs::remove(Path("link.txt"));
  }
}

// On a FAT file system mounted through FUSE (fusefat), which refuses a truncation to the
// file's own size and implements neither chmod nor unnamed files, existing files are
// replaced, of the same size and of another.
TEST_F(CliSaveTest, FuseFatMountTakesReplacedFiles) {
  if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "needs root and /dev/fuse";
  if (std::system("command -v fusefat >/dev/null && command -v mkfs.vfat >/dev/null") != 0) {
    GTEST_SKIP() << "fusefat or mkfs.vfat is not installed";
  }
  const fs::path image = scratch_ / "fat.img";
  const fs::path mount = scratch_ / "fat";
  fs::create_directory(mount);
  if (std::system(("truncate -s 32M " + image.string() + " && mkfs.vfat " + image.string() + " >/dev/null && fusefat -o rw+ " +
                   image.string() + " " + mount.string() + " >/dev/null 2>&1")
                      .c_str()) != 0) {
    GTEST_SKIP() << "fusefat cannot mount";
  }
  mounts_.push_back(mount.string());
  const std::string carrier = (scratch_ / "carrier.bmp").string();
  fs::rename(Carrier("carrier.bmp", "twelve bytes"), carrier);
  const std::string out = (mount / "out.txt").string();
  for (const char* old : {"same length!", "a longer old content"}) {
    WriteFile(out, old);
    const RunResult r = RunCli({"extract", carrier, "-o", out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(out), "twelve bytes");
  }
  const std::string picture = (mount / "pic.bmp").string();
  for (const char* message : {"first", "second"}) {
    const RunResult r = RunCli({"hide", Cover(), picture, "--text", message});
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
  EXPECT_EQ(RunCli({"extract", picture}).out, "second");
  EXPECT_EQ(Names(mount), (std::vector<std::string>{"out.txt", "pic.bmp"}));
}

// A file-size limit (ulimit -f) is an error of writing, exit 3 with a message, and leaves
// nothing behind; it no longer ends the program by SIGXFSZ.
TEST_F(CliSaveTest, FileSizeLimitIsAWriteError) {
  const std::string cover = Cover();
  SaveBmpFile(PatternBitmap(200, 100), cover);
  RunSetup setup;
  setup.launcher = {"/bin/sh", "-c", "ulimit -f 20 && exec \"$0\" \"$@\""};
  const RunResult r = RunCli({"hide", cover, Path("out.bmp"), "--text", "x"}, setup);
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  EXPECT_EQ(Names(dir_), std::vector<std::string>{});
}

// On a FUSE mount (bindfs), which has neither fallocate nor unnamed temporary files: a file
// grown in place no longer fails with "Bad file descriptor", and a save killed half way
// leaves no hidden named copy.
TEST_F(CliSaveTest, FuseMountWithoutFallocateOrUnnamedFiles) {
  fs::path mount, below;
  if (const std::string why = FuseMount(mount, below); !why.empty()) GTEST_SKIP() << why;
  const std::string carrier = (scratch_ / "carrier.bmp").string();
  fs::rename(Carrier("carrier.bmp", "a message longer than the old one"), carrier);
  const std::string out = (mount / "out.txt").string();
  WriteFile(out, "short");
  ASSERT_EQ(::link(out.c_str(), (mount / "link.txt").c_str()), 0);
  const RunResult grown = RunCli({"extract", carrier, "-o", out});
  EXPECT_EQ(grown.exitCode, 0) << grown.err;
  EXPECT_EQ(ReadFile(below / "link.txt"), "a message longer than the old one");

  fs::remove(mount / "link.txt");
  const std::string big = (scratch_ / "big.bmp").string();
  SaveBmpFile(PatternBitmap(400, 300), big);
  const std::vector<pid_t> ours = test::ReapOrphans();  // bindfs has gone to the background
  const pid_t pid = StartStalled({"VELKAST_SHIM_AFTER=100000", "VELKAST_SHIM_ACTION=stall"},
                                 {"hide", big, (mount / "big.bmp").string(), "--text", "the secret"});
  ::kill(pid, SIGKILL);
  EXPECT_EQ(WaitCli(pid), 128 + SIGKILL);
  test::ReapAllBut(ours);
  EXPECT_EQ(NamesOnceReleased(below), std::vector<std::string>{"out.txt"});
}

// On btrfs an overwrite needs free space of its own, which fallocate does not reserve: an
// in-place save that could not finish is refused before the old file is touched.
TEST_F(CliSaveTest, CopyOnWriteInPlaceSaveWithoutRoomIsRefusedBeforeTouchingTheFile) {
  fs::path mount;
  if (const std::string why = LoopMount("btrfs", 128, "mkfs.btrfs -q -f --mixed", mount); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const std::string big = (scratch_ / "big.bmp").string();
  SaveBmpFile(PatternBitmap(3000, 2000), big);  // 18 MB
  const std::string out = (mount / "out.bmp").string();
  ASSERT_EQ(RunCli({"hide", big, out, "--text", "old message"}).exitCode, 0);
  ASSERT_EQ(::link(out.c_str(), (mount / "link.bmp").c_str()), 0);
  // Fill the file system until less room is left than the picture takes.
  ASSERT_EQ(std::system(("dd if=/dev/zero of=" + (mount / "filler").string() +
                         " bs=1M count=1000 status=none 2>/dev/null; sync")
                            .c_str()) >= 0,
            true);
  const std::string before = ReadFile(out);
  // Another cover, so that every row written would show.
  const std::string other = (scratch_ / "other.bmp").string();
  SaveBmpFile(PatternBitmap(2999, 2000), other);
  const RunResult r = RunCli({"hide", other, out, "--text", "new message"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
  EXPECT_TRUE(ReadFile(out) == before) << "the old file was changed";
}

// A file name's control characters (ESC starting a colour, a line break, a C1 CSI, a byte
// that is not UTF-8) reach the terminal as "?", in one line, as ls shows them.
TEST_F(CliSaveTest, ErrorLinesShowControlCharactersOfNamesAsQuestionMarks) {
  SaveBmpFile(PatternBitmap(20, 10), Cover());
  const std::string name = "\x1b[31mred\nline\xc2\x9b" "2J\xff\x7f";
  const RunResult r = RunCli({"hide", Cover(), Path(name + "/out.bmp"), "--text", "x"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, "velkast-cli: " + Path("?[31mred?line?2J?" "?/out.bmp") +
                       ": cannot create the file: No such file or directory\n");
}

}  // namespace
}  // namespace velkast::clitest
