// Secret memory: cleared before it is given back, and the process's dump settings.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/seal/NonDumpable.h"
#include "platform/seal/Secret.h"
#include "platform/seal/Strength.h"
#include "support/CoreFiles.h"
#include "support/TempFolder.h"

namespace {

// While a test watches, every unmapping is searched for the marker first: memory given
// back with the marker still in it was not cleared.
constexpr char kMarker[] = "velkast-secret-marker-7f3a";
bool gWatching = false;
int gUnmapsSeen = 0;
int gUnmapsWithMarker = 0;

}  // namespace

// Takes the place of the C library's munmap for this program and the libraries it loads,
// libsodium's sodium_free among them.
extern "C" int munmap(void* address, std::size_t length) {
  if (gWatching) {
    ++gUnmapsSeen;
    const auto* bytes = static_cast<const unsigned char*>(address);
    if (memmem(bytes, length, kMarker, sizeof kMarker - 1)) ++gUnmapsWithMarker;
  }
  return static_cast<int>(::syscall(SYS_munmap, address, length));
}

namespace velkast {
namespace {

TEST(SecretTest, IsClearedBeforeItsMemoryIsGivenBack) {
  for (const std::size_t capacity : {sizeof kMarker, std::size_t{4097}, std::size_t{1} << 20}) {
    SCOPED_TRACE(capacity);
    gUnmapsSeen = gUnmapsWithMarker = 0;
    {
      Secret secret = Secret::Holding(std::string(kMarker) + std::string(capacity - sizeof kMarker, 'x'));
      Secret moved = std::move(secret);  // the bytes stay where they are
      ASSERT_EQ(std::memcmp(moved.Data(), kMarker, sizeof kMarker - 1), 0);
      gWatching = true;
    }
    gWatching = false;
    EXPECT_EQ(gUnmapsSeen, 1);  // its pages were given back...
    EXPECT_EQ(gUnmapsWithMarker, 0);  // ...cleared
  }
}

// The flags and locked size that /proc/self/smaps gives the mapping holding `address`.
struct Mapping {
  std::string flags;
  long lockedKiB = -1;
};
Mapping MappingOf(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  Mapping found;
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    // A mapping's first line starts with its range in lower-case hex; its fields with a
    // capitalised name.
    if (!std::isupper(static_cast<unsigned char>(line[0])) &&
        std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR, &from, &to) == 2) {
      inside = at >= from && at < to;
    } else if (inside && line.starts_with("Locked:")) {
      found.lockedKiB = std::stol(line.substr(7));
    } else if (inside && line.starts_with("VmFlags:")) {
      found.flags = line.substr(8) + " ";
    }
  }
  return found;
}

TEST(SecretTest, SitsOnPagesOfItsOwnKeptOutOfDumps) {
  const Secret a(100);
  const Secret b(100);
  const long page = ::sysconf(_SC_PAGESIZE);
  EXPECT_NE(reinterpret_cast<std::uintptr_t>(a.Data()) / page, reinterpret_cast<std::uintptr_t>(b.Data()) / page);
  const Mapping mapping = MappingOf(a.Data());
  EXPECT_NE(mapping.flags.find(" dd "), std::string::npos) << "VmFlags:" << mapping.flags;  // MADV_DONTDUMP
  // AddressSanitizer turns mlock into a no-op, so only a plain build can see the lock.
#ifndef __SANITIZE_ADDRESS__
  rlimit memlock{};
  if (::getrlimit(RLIMIT_MEMLOCK, &memlock) == 0 && memlock.rlim_cur >= 64 * 1024) {
    EXPECT_GT(mapping.lockedKiB, 0);
  }
#endif
}

// A core dump asked for on purpose, of a process that has not been made non-dumpable:
// it holds what ordinary memory held, and nothing of a Secret's.
TEST(SecretTest, AChildForkedWhileItIsHeldSeesNoneOfIt) {
  const Secret secret = Secret::Holding(kMarker);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool clear = true;
    for (std::size_t i = 0; i < secret.Size(); ++i) clear = clear && secret.Data()[i] == 0;
    _exit(clear ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child of a kernel without MADV_WIPEONFORK has no such pages at all and dies on them.
  EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 0) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(secret.Data()), secret.Size()), kMarker);
}

TEST(SecretTest, StaysOutOfACoreDump) {
  if (const std::string elsewhere = test::CoreFilesElsewhere(); !elsewhere.empty()) GTEST_SKIP() << elsewhere;
  const test::TempFolder folder("velkast-core");
  // Built at run time, so that the test's image holds neither; the secret is written
  // straight into its Secret by the child, so that no other copy of it ever exists there.
  const std::string ordinary = std::string("ordinary-") + std::to_string(::getpid()) + "-memory";
  const int pid = ::getpid();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit endless{RLIM_INFINITY, RLIM_INFINITY};
    if (::chdir(folder.Path().c_str()) != 0 || ::setrlimit(RLIMIT_CORE, &endless) != 0) _exit(1);
    std::string* kept = new std::string(ordinary);
    Secret* held = new Secret(64);
    held->SetSize(static_cast<std::size_t>(
        std::snprintf(reinterpret_cast<char*>(held->Data()), held->Capacity(), "secret-%d-memory", pid)));
    ::signal(SIGABRT, SIG_DFL);
    std::abort();
    (void)kept;
  }
  const std::string secret = "secret-" + std::to_string(pid) + "-memory";
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::string core;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    std::ifstream file(entry.path(), std::ios::binary);
    core.assign(std::istreambuf_iterator<char>(file), {});
  }
  if (core.empty()) GTEST_SKIP() << "this system wrote no core file";
  EXPECT_NE(core.find(ordinary), std::string::npos);  // the core is one, and searched right
  EXPECT_EQ(core.find(secret), std::string::npos);
}

TEST(NonDumpableTest, ProcessLeavesNoCoreAndCannotBeMadeToAgain) {
  // In a child, as it lasts for the rest of the process's life.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 1) _exit(10);
    if (!MakeNonDumpable() || !MakeNonDumpable()) _exit(11);
    if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) _exit(12);
    rlimit core{};
    if (::getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0) _exit(13);
    const rlimit more{RLIM_INFINITY, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_CORE, &more) == 0 && ::geteuid() != 0) _exit(14);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(StrengthTest, CommonPassphrasesAreWeakAndLongRandomOnesAreNot) {
  struct Case {
    const char* passphrase;
    bool weak;
  };
  const Case cases[] = {
      {"password", true},
      {"qwertyuiop", true},
      {"Summer2024!", true},
      {"correct horse", true},
      {"7Hq!x9#Lm2$vR8@kP4^zW", false},
      {"glacier tambourine oxidize pelican murmur", false},
  };
  for (const Case& c : cases) {
    const PassphraseStrength s = EstimateStrength(Secret::Holding(c.passphrase));
    EXPECT_EQ(s.Weak(), c.weak) << c.passphrase << ": " << s.bits << " bits";
    EXPECT_GE(s.bits, 0) << c.passphrase;
  }
}

}  // namespace
}  // namespace velkast
