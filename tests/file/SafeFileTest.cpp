#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <linux/fs.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "file/SaveFixtures.h"
#include "platform/file/SafeFile.h"

extern char** environ;

namespace velkast {
namespace {

using namespace test;

TEST_F(SafeFileTest, CreatesNewFileWithUmaskMode) {
  const mode_t mask = ::umask(022);
  Save(Path("a.txt"), "hello");
  ::umask(mask);
  EXPECT_EQ(Read(Path("a.txt")), "hello");
  EXPECT_EQ(Mode(Path("a.txt")), 0644u);
  EXPECT_EQ(Names(), std::vector<std::string>{"a.txt"});
}

TEST_F(SafeFileTest, ReplacesExistingFileKeepingItsMode) {
  for (const bool named : {false, true}) {
    UseNamedTemporaryFiles(named);
    Write(Path("a.txt"), "a much longer old content");
    ::chmod(Path("a.txt").c_str(), 0640);
    const ino_t old = Stat(Path("a.txt")).st_ino;
    Save(Path("a.txt"), "new");
    EXPECT_EQ(Read(Path("a.txt")), "new");
    EXPECT_EQ(Mode(Path("a.txt")), 0640u);
    EXPECT_NE(Stat(Path("a.txt")).st_ino, old) << "replaced by a rename";
    EXPECT_EQ(Names(), std::vector<std::string>{"a.txt"});
  }
}

TEST_F(SafeFileTest, SymlinkTargetIsReplacedAndLinkKept) {
  Write(Path("target.txt"), "old");
  ASSERT_EQ(::symlink("target.txt", Path("link.txt").c_str()), 0);
  Save(Path("link.txt"), "new");
  EXPECT_TRUE(S_ISLNK(Stat(Path("link.txt")).st_mode));
  EXPECT_EQ(Read(Path("target.txt")), "new");
}

// ".." goes up from the folder actually reached: through a link that is the link's
// target's parent, as open() has it, not the folder the text names before it.
TEST_F(SafeFileTest, DotDotGoesUpFromTheFolderReached) {
  ASSERT_EQ(::mkdir(Path("sub").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(Path("deep").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(Path("deep/inner").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("deep/inner", Path("jump").c_str()), 0);
  ASSERT_EQ(::symlink("../x", Path("sub/up").c_str()), 0);
  const std::pair<std::string, std::string> cases[] = {
      {"sub/../a.txt", "a.txt"},     // an ordinary folder and back
      {"jump/../b.txt", "deep/b.txt"},  // up from deep/inner, where the link led
      {"sub/up", "x"},               // a link to ../x, resolved from sub
  };
  for (const auto& [given, written] : cases) {
    Save(Path(given), given);
    EXPECT_EQ(Read(Path(written)), given) << given;
  }
  EXPECT_FALSE(std::filesystem::exists(Path("b.txt")));
  EXPECT_TRUE(S_ISLNK(Stat(Path("sub/up")).st_mode));
}

TEST_F(SafeFileTest, PathOfPathMaxBytesIsRefusedAsOpenWouldRefuseIt) {
  std::string path = dir_;
  while (path.size() < PATH_MAX) path += "/.";
  path += "/a.txt";
  const EFileError e = Caught(path, "x");
  EXPECT_EQ(e.Action(), FileAction::Create);
  EXPECT_EQ(e.ErrorNumber(), ENAMETOOLONG);
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

// For the windows: nothing but a regular file or a new name, and nothing that could wait.
TEST_F(SafeFileTest, RegularFilesOnlyRefusesEverythingElseAtOnce) {
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  for (const std::string& path : {Path("fifo"), std::string("/dev/null"), "/dev/fd/" + std::to_string(pipe[1])}) {
    try {
      WriteFileSafely(path, "x", 1, SaveTargets::RegularFilesOnly);
      ADD_FAILURE() << "written: " << path;
    } catch (const EFileError& e) {
      EXPECT_EQ(e.Action(), FileAction::Create) << path;
      EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
    }
  }
  ::close(pipe[0]);
  ::close(pipe[1]);
  WriteFileSafely(Path("new.txt"), "new", 3, SaveTargets::RegularFilesOnly);
  WriteFileSafely(Path("new.txt"), "again", 5, SaveTargets::RegularFilesOnly);
  EXPECT_EQ(Read(Path("new.txt")), "again");
  EXPECT_TRUE(S_ISFIFO(Stat(Path("fifo")).st_mode));
}

TEST_F(SafeFileTest, NewFilesOnlyLeavesWhateverHasTheNameAlone) {
  Write(Path("old.txt"), "keep");
  ASSERT_EQ(::symlink("elsewhere.txt", Path("dangling").c_str()), 0);
  ASSERT_EQ(::symlink("old.txt", Path("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
  const std::vector<std::string> before = Names();
  for (const bool named : {false, true}) {
    UseNamedTemporaryFiles(named);
    for (const char* name : {"old.txt", "dangling", "link", "fifo", "folder"}) {
      try {
        WriteFileSafely(Path(name), "new", 3, SaveTargets::NewFilesOnly);
        ADD_FAILURE() << "written: " << name;
      } catch (const EFileError& e) {
        EXPECT_EQ(e.Action(), FileAction::Create) << name;
        EXPECT_EQ(e.ErrorNumber(), EEXIST) << name;
      }
    }
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(Read(Path("old.txt")), "keep");
    // A file that appears while the new one is written stays as it came.
    SafeFileWriter writer(Path("late.txt"), 3, SaveTargets::NewFilesOnly);
    writer.Write("new", 3);
    Write(Path("late.txt"), "first");
    try {
      writer.Commit();
      ADD_FAILURE() << "replaced";
    } catch (const EFileError& e) {
      EXPECT_EQ(e.ErrorNumber(), EEXIST);
    }
    EXPECT_EQ(Read(Path("late.txt")), "first");
    ASSERT_EQ(::unlink(Path("late.txt").c_str()), 0);
    WriteFileSafely(Path("made.txt"), "made", 4, SaveTargets::NewFilesOnly);
    EXPECT_EQ(Read(Path("made.txt")), "made");
    ASSERT_EQ(::unlink(Path("made.txt").c_str()), 0);
    EXPECT_EQ(Names(), before) << "a temporary name was left";
  }
}

TEST_F(SafeFileTest, DanglingSymlinkCreatesItsTarget) {
  ASSERT_EQ(::symlink("made.txt", Path("link.txt").c_str()), 0);
  Save(Path("link.txt"), "x");
  EXPECT_EQ(Read(Path("made.txt")), "x");
}

TEST_F(SafeFileTest, ReadOnlyFileIsRefusedAndUnchangedAlsoForRoot) {
  Write(Path("ro.txt"), "keep");
  ::chmod(Path("ro.txt").c_str(), 0444);
  const EFileError e = Caught(Path("ro.txt"), "new");
  EXPECT_EQ(e.Action(), FileAction::Create);
  EXPECT_EQ(e.Path(), Path("ro.txt"));
  EXPECT_NE(std::string(e.what()).find(Path("ro.txt")), std::string::npos) << e.what();
  EXPECT_EQ(Read(Path("ro.txt")), "keep");
  EXPECT_EQ(Names(), std::vector<std::string>{"ro.txt"});
}

TEST_F(SafeFileTest, UncreatablePathsFailWithCreate) {
  Write(Path("file"), "x");
  ASSERT_EQ(::mkdir(Path("sub").c_str(), 0755), 0);
  const std::pair<std::string, int> cases[] = {
      {Path("missing/a.txt"), ENOENT}, {Path("file/a.txt"), ENOTDIR}, {Path(""), EISDIR},
      {Path("sub"), EISDIR},           {Path("sub/."), EISDIR},       {Path("file/"), ENOTDIR},
      {"", ENOENT},
  };
  for (const auto& [path, error] : cases) {
    const EFileError e = Caught(path, "new");
    EXPECT_EQ(e.Action(), FileAction::Create) << path;
    EXPECT_EQ(e.ErrorNumber(), error) << path;
    EXPECT_NE(std::string(e.what()).find("\"" + path + "\""), std::string::npos) << e.what();
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"file", "sub"}));
}

TEST_F(SafeFileTest, EmptyPathCreatesNothingAnywhere) {
  // The file made and removed again in the current folder would show only as an event.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir_.c_str(), IN_CREATE), 0);
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  const EFileError e = Caught("", "new");
  std::filesystem::current_path(cwd);
  EXPECT_EQ(e.Action(), FileAction::Create);
  char events[4096];
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "something was created";
  ::close(watch);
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
  const EFileError e = Caught(Path("a.bin"), big);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(e.Action(), FileAction::Write);
  EXPECT_EQ(e.ErrorNumber(), EFBIG);
  EXPECT_EQ(Read(Path("a.bin")), "original");
  EXPECT_EQ(Names(), std::vector<std::string>{"a.bin"});
}

TEST_F(SafeFileTest, WriterWithoutCommitLeavesTargetUntouched) {
  for (const bool named : {false, true}) {
    UseNamedTemporaryFiles(named);
    Write(Path("a.txt"), "old");
    {
      SafeFileWriter writer(Path("a.txt"), 3);
      writer.Write("new", 3);
    }
    EXPECT_EQ(Read(Path("a.txt")), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"a.txt"});
  }
}

TEST_F(SafeFileTest, DeviceIsWrittenDirectlyNeverReplaced) {
  struct stat st {};
  if (::stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full";
  const EFileError e = Caught("/dev/full", "data");
  EXPECT_EQ(e.Action(), FileAction::Write);
  EXPECT_EQ(e.ErrorNumber(), ENOSPC);
  EXPECT_TRUE(S_ISCHR(Stat("/dev/full").st_mode));
  // A device that takes the bytes: the save succeeds and /dev/null stays a device.
  Save("/dev/null", "data");
  EXPECT_TRUE(S_ISCHR(Stat("/dev/null").st_mode));
}

TEST_F(SafeFileTest, FifoIsWrittenAsItIsAndSocketRefused) {
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  const int reader = ::open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  Save(Path("fifo"), "through the pipe");
  char got[64] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 16);
  EXPECT_STREQ(got, "through the pipe");
  ::close(reader);
  EXPECT_TRUE(S_ISFIFO(Stat(Path("fifo")).st_mode));

  const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  const std::string socketPath = Path("sock");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const EFileError e = Caught(socketPath, "x");
  EXPECT_EQ(e.ErrorNumber(), ENXIO);  // as `cat > socket` fails
  EXPECT_TRUE(S_ISSOCK(Stat(socketPath).st_mode));
  ::close(sock);
}

// A name for an open descriptor writes to that very open file: at its offset, or at the
// end when it is in append mode, and never replaces or truncates the file behind it.
TEST_F(SafeFileTest, OpenDescriptorsAreWrittenAsTheyAre) {
  struct DescriptorCase {
    const char* what;
    int flags;
    std::string expected;
  };
  const DescriptorCase cases[] = {
      {"append", O_WRONLY | O_APPEND, "LOG\n0123456789new"},
      {"at offset 4", O_WRONLY, "LOG\nnew3456789"},
  };
  for (const DescriptorCase& c : cases) {
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/", "/dev/stdout"}) {
      SCOPED_TRACE(std::string(c.what) + " " + prefix);
      Write(Path("log.txt"), "LOG\n0123456789");
      const ino_t inode = Stat(Path("log.txt")).st_ino;
      const int fd = ::open(Path("log.txt").c_str(), c.flags | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::lseek(fd, 4, SEEK_SET), 4);
      if (prefix == "/dev/stdout") {
        std::fflush(stdout);
        const int saved = ::dup(STDOUT_FILENO);
        ::dup2(fd, STDOUT_FILENO);
        Save(prefix, "new");
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
      } else {
        Save(prefix + std::to_string(fd), "new");
      }
      ::close(fd);
      EXPECT_EQ(Read(Path("log.txt")), c.expected);
      EXPECT_EQ(Stat(Path("log.txt")).st_ino, inode);
      EXPECT_EQ(Names(), std::vector<std::string>{"log.txt"});
    }
  }

  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  Save("/dev/fd/" + std::to_string(pipe[1]), "piped");
  {
    SafeFileWriter direct(pipe[1], "the pipe");
    direct.Write(" twice", 6);
    direct.Commit();
  }
  ::close(pipe[1]);
  char got[64] = {};
  EXPECT_EQ(::read(pipe[0], got, sizeof got), 11);
  EXPECT_STREQ(got, "piped twice");

  // A descriptor open only for reading, or not open at all, cannot be written.
  EXPECT_EQ(Caught("/dev/fd/" + std::to_string(pipe[0]), "x").ErrorNumber(), EBADF);
  ::close(pipe[0]);
  EXPECT_EQ(Caught("/proc/self/fd/987", "x").ErrorNumber(), EBADF);
}

TEST_F(SafeFileTest, LinkLoopsFailAsTheKernelSays) {
  ASSERT_EQ(::symlink("self", Path("self").c_str()), 0);
  ASSERT_EQ(::symlink("pong", Path("ping").c_str()), 0);
  ASSERT_EQ(::symlink("ping", Path("pong").c_str()), 0);
  ASSERT_EQ(::symlink("loop", Path("loop").c_str()), 0);
  for (const std::string& path : {Path("self"), Path("ping"), Path("loop/inside.txt")}) {
    const EFileError e = Caught(path, "x");
    EXPECT_EQ(e.Action(), FileAction::Create) << path;
    EXPECT_NE(std::string(e.what()).find("Too many levels of symbolic links"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"loop", "ping", "pong", "self"}));

  // A chain of links is followed as far as the kernel follows one: 40 links, not 41.
  for (const int links : {40, 41}) {
    SCOPED_TRACE(std::to_string(links) + " links");
    const std::string end = "end" + std::to_string(links);
    std::string head = end;
    for (int i = 0; i < links; ++i) {
      const std::string name = "chain" + std::to_string(links) + "-" + std::to_string(i);
      ASSERT_EQ(::symlink(head.c_str(), Path(name).c_str()), 0);
      head = name;
    }
    const int fd = ::open(Path(head).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int kernel = fd < 0 ? errno : 0;
    if (fd >= 0) ::close(fd);
    ::unlink(Path(end).c_str());
    EXPECT_EQ(kernel, links > 40 ? ELOOP : 0);
    if (kernel == 0) {
      Save(Path(head), "followed");
      EXPECT_EQ(Read(Path(end)), "followed");
    } else {
      EXPECT_EQ(Caught(Path(head), "x").ErrorNumber(), kernel);
      EXPECT_FALSE(std::filesystem::exists(Path(end)));
    }
  }
}

TEST_F(SafeFileTest, NamesUpTo255BytesCanBeSaved) {
  for (const bool named : {false, true}) {
    UseNamedTemporaryFiles(named);
    for (const std::size_t length : {248u, 251u, 255u}) {
      const std::string path = Path(std::string(length, named ? 'n' : 'u'));
      Save(path, "first");
      Save(path, "second");  // replaces it
      EXPECT_EQ(Read(path), "second") << length;
      ::unlink(path.c_str());
    }
  }
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

// However a save ends before its rename (any signal, kill -9 included), the old file
// stays and no copy of the new content is left under another name. The helper process
// removes a named one once the saving process has gone, so the test waits for it.
TEST_F(SafeFileTest, SaveEndedByAnySignalLeavesNoCopyBehind) {
  const std::vector<pid_t> ours = ReapOrphans();
  for (const bool named : {false, true}) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGALRM, SIGKILL}) {
      for (const bool replacing : {false, true}) {
        SCOPED_TRACE(std::string(named ? "named " : "unnamed ") + strsignal(signal) + (replacing ? " replacing" : ""));
        if (replacing) Write(Path("a.txt"), "old");
        const int status = RunAs(::geteuid(), [&] {
          UseNamedTemporaryFiles(named);
          const std::string half(512 * 1024, 'h');
          SafeFileWriter writer(Path("a.txt"), 2 * half.size());
          writer.Write(half.data(), half.size());
          ::raise(signal);
          writer.Write(half.data(), half.size());
          writer.Commit();
        });
        EXPECT_EQ(status, 128 + signal);
        const std::vector<std::string> expected = replacing ? std::vector<std::string>{"a.txt"} : std::vector<std::string>{};
        ReapAllBut(ours);
        EXPECT_EQ(Names(), expected);
        if (replacing) {
          EXPECT_EQ(Read(Path("a.txt")), "old");
        }
        ::unlink(Path("a.txt").c_str());
      }
    }
  }
}

// A file-size limit (ulimit -f) fails the save with EFBIG, also where the size it was
// given was too small to tell beforehand, instead of ending the process by SIGXFSZ.
TEST_F(SafeFileTest, FileSizeLimitFailsTheSaveInsteadOfEndingTheProcess) {
  const std::vector<pid_t> ours = ReapOrphans();
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    Write(Path("a.txt"), "old");
    const int status = RunAs(::geteuid(), [&] {
      UseNamedTemporaryFiles(named);
      const rlimit limit{4096, RLIM_INFINITY};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      const std::string big(64 * 1024, 'b');
      SafeFileWriter writer(Path("a.txt"), 100);
      writer.Write(big.data(), big.size());
      writer.Commit();
    });
    EXPECT_EQ(status, EFBIG);
    ReapAllBut(ours);
    EXPECT_EQ(Names(), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(Read(Path("a.txt")), "old");
  }
}

TEST_F(SafeFileTest, SignalDuringAnInPlaceWriteWaitsUntilTheFileIsComplete) {
  Write(Path("a.txt"), "old");
  ASSERT_EQ(::link(Path("a.txt").c_str(), Path("b.txt").c_str()), 0);
  const std::string half(256 * 1024, 'h');
  const int status = RunAs(::geteuid(), [&] {
    SafeFileWriter writer(Path("a.txt"), 2 * half.size());
    writer.Write(half.data(), half.size());
    ::raise(SIGTERM);
    writer.Write(half.data(), half.size());
    writer.Commit();
    ::_exit(0);  // not reached: the signal ends the process when the file is complete
  });
  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_EQ(Read(Path("b.txt")), half + half);
}

TEST_F(SafeFileTest, HardLinkedFileIsWrittenInPlace) {
  Write(Path("a.txt"), "a longer old content");
  ASSERT_EQ(::link(Path("a.txt").c_str(), Path("b.txt").c_str()), 0);
  const ino_t inode = Stat(Path("a.txt")).st_ino;
  Save(Path("a.txt"), "new");
  EXPECT_EQ(Read(Path("b.txt")), "new");
  EXPECT_EQ(Stat(Path("a.txt")).st_ino, inode);
  EXPECT_EQ(Stat(Path("a.txt")).st_nlink, 2u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// A save in place that ends half way (kill -9 here) leaves a file whose first bytes are
// zeros: no reader takes the mixture of new and old rows behind them for a picture.
TEST_F(SafeFileTest, InPlaceSaveEndedHalfWayLeavesNoPlausibleMixture) {
  const std::string old = "BM" + std::string(300 * 1024, 'o');
  Write(Path("a.bmp"), old);
  ASSERT_EQ(::link(Path("a.bmp").c_str(), Path("b.bmp").c_str()), 0);
  const std::string fresh = "BM" + std::string(300 * 1024, 'n');
  const int status = RunAs(::geteuid(), [&] {
    SafeFileWriter writer(Path("a.bmp"), fresh.size());
    writer.Write(fresh.data(), fresh.size() / 2);
    ::raise(SIGKILL);
  });
  EXPECT_EQ(status, 128 + SIGKILL);
  const std::string left = Read(Path("b.bmp"));
  ASSERT_EQ(left.size(), old.size());
  EXPECT_EQ(left.substr(0, 512), std::string(512, '\0'));
  EXPECT_EQ(left.substr(1024, 1024), fresh.substr(1024, 1024));
  // A failure part way says that the old content is gone.
  struct rlimit limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const int failed = RunAs(::geteuid(), [&] {
    const rlimit small{64 * 1024, limit.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    SafeFileWriter writer(Path("a.bmp"), 1000);  // too small a promise: the limit shows only while writing
    try {
      writer.Write(fresh.data(), fresh.size());
    } catch (const EFileError& e) {
      ::_exit(e.OldLost() && e.Action() == FileAction::Write ? 0 : 1);
    }
    ::_exit(2);
  });
  EXPECT_EQ(failed, 0);
}

// Returns once `pid` pauses (a save does only while it waits for another's lock) or waits
// for a child (its save is over).
void WaitUntilPausedOrDone(pid_t pid) {
  const std::string calls = "/proc/" + std::to_string(pid) + "/syscall";
  for (;;) {
    const long call = std::strtol(Read(calls).c_str(), nullptr, 10);
    if (call == SYS_clock_nanosleep || call == SYS_nanosleep || call == SYS_wait4) return;
    ::sched_yield();
  }
}

// Two saves of one file in place at once: the second waits for the first, so the file is
// the one or the other, never rows of both.
TEST_F(SafeFileTest, InPlaceSavesOfOneFileDoNotInterleave) {
  Write(Path("a.txt"), "old");
  ASSERT_EQ(::link(Path("a.txt").c_str(), Path("b.txt").c_str()), 0);
  const std::string first(256 * 1024, '1');
  const std::string second(256 * 1024, '2');
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    SafeFileWriter writer(Path("a.txt"), first.size());
    writer.Write(first.data(), first.size() / 2);
    (void)!::write(ready[1], "x", 1);
    WaitUntilPausedOrDone(::getppid());  // the other save has started meanwhile
    writer.Write(first.data() + first.size() / 2, first.size() / 2);
    writer.Commit();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  Save(Path("b.txt"), second);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Read(Path("a.txt")), second);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(SafeFileTest, DescriptorsAreClosedOnExec) {
  Write(Path("linked.txt"), "old");
  ASSERT_EQ(::link(Path("linked.txt").c_str(), Path("other.txt").c_str()), 0);
  // The descriptors a child of ours finds open while a save is under way.
  const auto inherited = [&](const std::string& path) {
    SafeFileWriter writer(path, 3);
    int out[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char ls[] = "/bin/ls";
    char flag[] = "-l";
    char fds[] = "/proc/self/fd/";
    char* argv[] = {ls, flag, fds, nullptr};
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, ls, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string listing;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) listing.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return listing;
  };
  for (const bool named : {false, true}) {
    UseNamedTemporaryFiles(named);
    for (const std::string& path : {Path("new.txt"), Path("linked.txt")}) {
      const std::string listing = inherited(path);
      EXPECT_NE(listing.find(" 0 -> "), std::string::npos) << listing;
      EXPECT_EQ(listing.find(dir_), std::string::npos) << listing;
    }
  }
}

TEST_F(SafeFileTest, ReplacingKeepsExtendedAttributesAndTheAcl) {
  Write(Path("a.txt"), "old");
  if (::setxattr(Path("a.txt").c_str(), "user.velkast", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
  }
  // An access ACL granting user nobody read and write: header, then tag, permissions, id.
  const auto entry = [](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    std::string e(8, '\0');
    std::memcpy(&e[0], &tag, 2);
    std::memcpy(&e[2], &perm, 2);
    std::memcpy(&e[4], &id, 4);
    return e;
  };
  const std::uint32_t version = 2;
  std::string acl(reinterpret_cast<const char*>(&version), 4);
  acl += entry(0x01, 6, 0xFFFFFFFF) + entry(0x02, 6, kNobody) + entry(0x04, 4, 0xFFFFFFFF) +
         entry(0x10, 6, 0xFFFFFFFF) + entry(0x20, 4, 0xFFFFFFFF);
  const bool withAcl = ::setxattr(Path("a.txt").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  const mode_t mode = Mode(Path("a.txt"));
  const ino_t inode = Stat(Path("a.txt")).st_ino;

  Save(Path("a.txt"), "new");
  EXPECT_NE(Stat(Path("a.txt")).st_ino, inode);
  char value[256] = {};
  EXPECT_EQ(::getxattr(Path("a.txt").c_str(), "user.velkast", value, sizeof value), 4);
  EXPECT_STREQ(value, "kept");
  EXPECT_EQ(Mode(Path("a.txt")), mode);
  if (withAcl) {
    std::string got(256, '\0');
    const ssize_t n = ::getxattr(Path("a.txt").c_str(), "system.posix_acl_access", got.data(), got.size());
    ASSERT_GT(n, 0);
    got.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(got, acl);
  }
}

TEST_F(SharedTreeTest, LinksPlantedInStickySharedFoldersAreNotFollowed) {
  const std::string victims = Folder("victims", 0755, kNobody);
  const std::string victim = File(victims + "/victim.txt", "precious", kNobody, 0666);
  const std::string victimFolder = Folder("victims/inner", 0755, kNobody);
  struct LinkCase {
    const char* what;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t linkOwner;
    uid_t follower;
    bool followed;
  };
  const LinkCase cases[] = {
      {"another user's link in a root-owned /tmp", 01777, 0, kNobody, 0, false},
      {"our own link", 01777, 0, 0, 0, true},
      {"the folder owner's link", 01777, kNobody, kNobody, 0, true},
      {"not sticky", 0777, 0, kNobody, 0, true},
      {"a group member's link in a group-writable sticky folder", 01770, 0, kNobody, 0, false},
      {"sticky, written by its owner alone", 01755, 0, kNobody, 0, true},
      {"nobody follows its own link", 01777, 0, kNobody, kNobody, true},
      {"nobody follows the folder owner's link", 01777, 0, 0, kNobody, true},
      {"nobody meets a third user's link", 01777, 0, 1234, kNobody, false},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(victim.c_str());  // root's saves replaced it by a file of root's
    File(victim, "precious", kNobody, 0666);
    const std::string drop = Folder("drop", c.folderMode, c.folderOwner);
    const std::string last = Link("../victims/victim.txt", drop + "/out.bmp", c.linkOwner);
    const std::string through = Link("../victims/inner", drop + "/sub", c.linkOwner);
    for (const std::string& path : {last, through + "/made.txt"}) {
      const int status = RunAs(c.follower, [&] { Save(path, "overwritten"); });
      EXPECT_EQ(status, c.followed ? 0 : EACCES) << path;
    }
    EXPECT_EQ(Read(victim), c.followed ? "overwritten" : "precious");
    EXPECT_EQ(Names(victimFolder), c.followed ? std::vector<std::string>{"made.txt"} : std::vector<std::string>{});
    EXPECT_EQ(Names(drop), (std::vector<std::string>{"out.bmp", "sub"}));
    std::filesystem::remove_all(drop);
    std::filesystem::remove_all(victimFolder + "/made.txt");
  }
  try {
    const std::string drop = Folder("drop", 01777, 0);
    Save(Link("../victims/victim.txt", drop + "/out.bmp", kNobody), "x");
    ADD_FAILURE() << "followed";
  } catch (const EFileError& e) {
    EXPECT_EQ(e.Action(), FileAction::Create);
    EXPECT_NE(std::string(e.what()).find("symbolic link that another user made"), std::string::npos) << e.what();
  }
}

// Another user's FIFO or file in a shared sticky folder may be a trap that reads what we
// write: it is refused, as the kernel's protected_fifos=2 and protected_regular=2 do,
// whatever the system's settings. Checked before the FIFO is opened, which would wait.
TEST_F(SharedTreeTest, FilesPlantedInStickySharedFoldersAreNotWritten) {
  constexpr uid_t kOther = 1234;
  struct PlantCase {
    const char* what;
    bool fifo;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t fileOwner;
    bool written;
  };
  const PlantCase cases[] = {
      {"another user's FIFO in a root-owned /tmp", true, 01777, 0, kNobody, false},
      {"another user's file in a root-owned /tmp", false, 01777, 0, kNobody, false},
      {"another user's file, group-writable sticky folder", false, 01770, 0, kNobody, false},
      {"another user's FIFO, group-writable sticky folder", true, 01770, 0, kNobody, false},
      {"another user's FIFO, sticky folder written by its owner alone", true, 01755, 0, kNobody, true},
      {"a file of the folder's owner", false, 01777, kNobody, kNobody, true},
      {"a FIFO of the folder's owner", true, 01777, kNobody, kNobody, true},
      {"our own file", false, 01777, kOther, 0, true},
      {"not sticky", false, 0777, 0, kNobody, true},
  };
  for (const PlantCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string drop = Folder("drop", c.folderMode, c.folderOwner);
    const std::string out = drop + "/out.txt";
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(out.c_str(), 0622), 0);
      ASSERT_EQ(::chown(out.c_str(), c.fileOwner, c.fileOwner), 0);
    } else {
      File(out, "planted", c.fileOwner, 0666);
    }
    // The attacker's reader keeps a FIFO from blocking where it is written.
    const int reader = c.fifo ? ::open(out.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    const int status = RunAs(0, [&] {
      ::alarm(10);  // a FIFO opened without a reader would wait for ever
      Save(out, "secret");
    });
    EXPECT_EQ(status, c.written ? 0 : EACCES);
    if (c.fifo) {
      char got[16] = {};
      EXPECT_EQ(::read(reader, got, sizeof got), c.written ? 6 : 0);
      ::close(reader);
    } else {
      EXPECT_EQ(Read(out), c.written ? "secret" : "planted");
    }
    std::filesystem::remove_all(drop);
  }
  try {
    const std::string drop = Folder("drop", 01777, 0);
    Save(File(drop + "/out.txt", "planted", kNobody, 0666), "secret");
    ADD_FAILURE() << "written";
  } catch (const EFileError& e) {
    EXPECT_EQ(e.Action(), FileAction::Create);
    EXPECT_NE(std::string(e.what()).find("of another user in a shared folder"), std::string::npos) << e.what();
  }
}


// Root opens any file, but through a further hard link, which anyone could have made, it
// writes only what the mode bits would let it write.
TEST_F(SharedTreeTest, HardLinkedFileIsWrittenOnlyWhereWeCouldWithoutPrivileges) {
  const std::string folder = Folder("links", 0755, 0);
  const std::string theirs = File(folder + "/theirs.txt", "theirs", kNobody, 0644);
  ASSERT_EQ(::link(theirs.c_str(), (folder + "/other.txt").c_str()), 0);
  const EFileError e = Caught(theirs, "secret");
  EXPECT_EQ(e.ErrorNumber(), EACCES);
  EXPECT_EQ(Read(theirs), "theirs");
  ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
  Save(theirs, "written");
  EXPECT_EQ(Read(folder + "/other.txt"), "written");
}

// A file mounted over its name (a container's bind-mounted file) cannot be renamed over:
// it is written in place, as `cat >` would.
TEST_F(SharedTreeTest, BindMountedFileIsWrittenInPlace) {
  const std::string source = File(Path("source.txt"), "a longer old content", 0, 0644);
  const std::string target = File(Path("target.txt"), "", 0, 0644);
  if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount a file: " << std::strerror(errno);
  }
  mounted_ = target;
  Save(target, "new");
  EXPECT_EQ(Read(source), "new");
  EXPECT_EQ(Names(), (std::vector<std::string>{"source.txt", "target.txt"}));
}

// An append-only folder (chattr +a) takes new names but lets none be renamed or removed:
// an existing file is written in place, a new one is made under its own name, and no
// hidden copy is left there, where nothing could remove it.
TEST_F(SharedTreeTest, AppendOnlyFolderIsWrittenWithoutHiddenNames) {
  const std::string folder = Folder("log", 0755, 0);
  const std::string old = File(folder + "/old.txt", "a longer old content", 0, 0644);
  const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int flags = 0;
  if (::ioctl(dir.Get(), FS_IOC_GETFLAGS, &flags) != 0) GTEST_SKIP() << "no file flags here";
  flags |= FS_APPEND_FL;
  if (::ioctl(dir.Get(), FS_IOC_SETFLAGS, &flags) != 0) GTEST_SKIP() << "cannot make a folder append-only";
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    UseNamedTemporaryFiles(named);
    Save(old, named ? "second" : "first");
    Save(folder + (named ? "/new2.txt" : "/new1.txt"), "made");
  }
  flags &= ~FS_APPEND_FL;
  ASSERT_EQ(::ioctl(dir.Get(), FS_IOC_SETFLAGS, &flags), 0);
  EXPECT_EQ(Read(old), "second");
  EXPECT_EQ(Read(folder + "/new2.txt"), "made");
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"new1.txt", "new2.txt", "old.txt"}));
}

// Where no new file may be made beside it, or a sticky folder lets us change a file but
// not replace it, the file is written in place.
TEST_F(SharedTreeTest, WritableFileInAClosedFolderIsWrittenInPlace) {
  constexpr uid_t kOther = 1234;
  struct ClosedCase {
    const char* what;
    mode_t folderMode;
  };
  for (const ClosedCase& c : {ClosedCase{"folder without write permission", 0755}, ClosedCase{"sticky folder", 01777}}) {
    SCOPED_TRACE(c.what);
    const std::string folder = Folder("closed", c.folderMode, 0);
    const std::string file = File(folder + "/w.txt", "a longer old content", 0, 0666);
    const ino_t inode = Stat(file).st_ino;
    EXPECT_EQ(RunAs(kOther, [&] { Save(file, "new"); }), 0);
    EXPECT_EQ(Read(file), "new");
    EXPECT_EQ(Stat(file).st_ino, inode);
    EXPECT_EQ(Stat(file).st_uid, 0u);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"w.txt"});
    std::filesystem::remove_all(folder);
  }
  const std::string folder = Folder("closed", 0755, 0);
  EXPECT_EQ(RunAs(kOther, [&] { Save(folder + "/new.txt", "x"); }), EACCES);
  EXPECT_EQ(Names(folder), std::vector<std::string>{});
  // Root may replace another user's file in a sticky folder of a third user that only its
  // owner writes to, and so replaces it whole.
  const std::string sticky = Folder("sticky", 01755, kNobody);
  const std::string theirs = File(sticky + "/theirs.txt", "a longer old content", kOther, 0666);
  const ino_t inode = Stat(theirs).st_ino;
  Save(theirs, "new");
  EXPECT_EQ(Read(theirs), "new");
  EXPECT_NE(Stat(theirs).st_ino, inode);
  EXPECT_EQ(Names(sticky), std::vector<std::string>{"theirs.txt"});
}

// On a nearly full file system: a file written in place reserves its space before the old
// content is touched, and a replacement fails on its temporary file.
TEST_F(SharedTreeTest, FullDiskFailsBeforeTheOldContentIsTouched) {
  const std::string mount = Path("small");
  ASSERT_EQ(::mkdir(mount.c_str(), 0755), 0);
  // Written by root alone, so that the linked file is written in place.
  if (::mount("velkast-test", mount.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs: " << std::strerror(errno);
  }
  mounted_ = mount;
  const std::string old(64 * 1024, 'o');
  Write(mount + "/single.txt", old);
  Write(mount + "/linked.txt", old);
  ASSERT_EQ(::link((mount + "/linked.txt").c_str(), (mount + "/link2.txt").c_str()), 0);
  const std::string big(512 * 1024, 'n');
  for (const char* name : {"single.txt", "linked.txt"}) {
    const EFileError e = Caught(mount + "/" + name, big);
    EXPECT_EQ(e.Action(), FileAction::Write) << name;
    EXPECT_EQ(e.ErrorNumber(), ENOSPC) << name;
    EXPECT_EQ(Read(mount + "/" + name), old) << name;
  }
  EXPECT_EQ(Names(mount), (std::vector<std::string>{"link2.txt", "linked.txt", "single.txt"}));
}

// A file begun as a copy of another and then changed at offsets, on each file system that
// can be mounted here: the build's, tmpfs (which shares no blocks) and xfs with reflink
// (which does), each way also with sharing and copying refused.
class CopyWaysTest : public SharedTreeTest {
 protected:
  void TearDown() override {
    LimitCopyWays(true, true);
    for (const std::string& m : mounts_) ::umount2(m.c_str(), MNT_DETACH);
    SharedTreeTest::TearDown();
  }
  // The folders to try, with whether that file system shares blocks.
  std::vector<std::pair<std::string, bool>> Places() {
    std::vector<std::pair<std::string, bool>> places{{dir_, false}};
    const std::string tmpfs = Path("tmpfs");
    ::mkdir(tmpfs.c_str(), 0755);
    if (::mount("velkast-test", tmpfs.c_str(), "tmpfs", 0, "size=16m") == 0) {
      mounts_.push_back(tmpfs);
      places.emplace_back(tmpfs, false);
    }
    const std::string xfs = Path("xfs");
    ::mkdir(xfs.c_str(), 0755);
    const std::string image = Path("xfs.img");
    const std::string make = "truncate -s 320M '" + image + "' && mkfs.xfs -q -m reflink=1 '" + image +
                             "' 2>/dev/null && mount -o loop '" + image + "' '" + xfs + "' 2>/dev/null";
    if (std::system(make.c_str()) == 0) {
      mounts_.push_back(xfs);
      places.emplace_back(xfs, true);
    }
    return places;
  }
  std::vector<std::string> mounts_;
};

TEST_F(CopyWaysTest, CopiedFileTakesTheChangesAndLeavesTheSourceAlone) {
  std::string source(3 * 65536 + 100, '\0');
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 7 + i / 4096);
  std::string expected = source;
  expected.replace(10, 5, "first");
  expected.replace(70000, 6, "second");
  for (const auto& [folder, shares] : Places()) {
    Write(folder + "/source.bin", source);
    for (const auto& [shareAllowed, copyAllowed] : std::vector<std::pair<bool, bool>>{{true, true}, {false, true}, {false, false}}) {
      SCOPED_TRACE(folder + (shareAllowed ? "" : ", no sharing") + (copyAllowed ? "" : ", no copying"));
      LimitCopyWays(shareAllowed, copyAllowed);
      const FileDescriptor in(::open((folder + "/source.bin").c_str(), O_RDONLY | O_CLOEXEC));
      SafeFileWriter writer(folder + "/copy.bin", source.size());
      const SafeFileWriter::CopyWay way = writer.StartAsCopyOf(in.Get(), source.size());
      if (!copyAllowed) {
        EXPECT_EQ(way, SafeFileWriter::CopyWay::None);
      } else if (shares && shareAllowed) {
        EXPECT_EQ(way, SafeFileWriter::CopyWay::Shared);
      } else {
        EXPECT_EQ(way, SafeFileWriter::CopyWay::Copied);
      }
      if (way == SafeFileWriter::CopyWay::None) writer.Write(source.data(), source.size());
      // Out of order, as a band writer that goes bottom-up may write them.
      iovec second{expected.data() + 70000, 6};
      writer.WriteAt(70000, std::span<iovec>(&second, 1));
      iovec first{expected.data() + 10, 5};
      writer.WriteAt(10, std::span<iovec>(&first, 1));
      writer.Commit();
      EXPECT_EQ(Read(folder + "/copy.bin"), expected);
      EXPECT_EQ(Read(folder + "/source.bin"), source);
    }
  }
}

TEST_F(SafeFileTest, WritesAtOffsetsEndAtTheFurthestByteAndOnlyWhereSeekable) {
  Write(Path("a.bin"), std::string(100, 'o'));
  SafeFileWriter writer(Path("a.bin"), 8);
  ASSERT_TRUE(writer.Seekable());
  std::string tail = "tail";
  std::string head = "head";
  iovec t{tail.data(), 4};
  writer.WriteAt(4, std::span<iovec>(&t, 1));
  writer.Write(head.data(), 4);  // at the file position, which writes at offsets leave alone
  writer.Commit();
  EXPECT_EQ(Read(Path("a.bin")), "headtail");

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    SafeFileWriter pipeWriter(fds[1], "pipe");
    EXPECT_FALSE(pipeWriter.Seekable());
    const FileDescriptor in(::open(Path("a.bin").c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(pipeWriter.StartAsCopyOf(in.Get(), 8), SafeFileWriter::CopyWay::None);
    iovec again{head.data(), 4};
    EXPECT_THROW(pipeWriter.WriteAt(0, std::span<iovec>(&again, 1)), EFileError);
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace velkast
