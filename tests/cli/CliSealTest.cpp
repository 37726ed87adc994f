// Sealed messages through the real program: hide --seal, extract, unseal, capacity --seal,
// probe's sealed field, and where the passphrase comes from. Carriers that only need
// opening are sealed here at libsodium's least limits, which their blob records; hide
// --seal always derives at the moderate ones.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/CliFixtures.h"
#include "platform/seal/Seal.h"
#include "seal/SealTestUtil.h"
#include "platform/seal/SealedBlock.h"
#include "codec/Carrier.h"

extern char** environ;

namespace velkast::clitest {
namespace {

namespace fs = std::filesystem;
using sealtest::kFast;

const std::string kPassphrase = "velvet quarry 9 lantern \xC3\xA9";
const std::string kWrongPassphrase = "velvet quarry 9 lantern e";
const std::string kNotOpened = "the passphrase does not open this message, or the message was altered";

std::string Seal(const std::string& message, const std::string& passphrase = kPassphrase) {
  return velkast::SealMessage(message, sealtest::Passphrase(passphrase), std::nullopt, kFast);
}

// What a run on a terminal showed there, beside its result.
struct TerminalRun {
  RunResult result;
  std::string screen;  // everything the program wrote to the terminal
  bool echoAfter = false;  // the terminal echoes again once the program has ended
};

// Runs velkast-cli in a session of its own whose controlling terminal is a new pty, with
// `input` on standard input through a pipe. Each time the terminal shows the next of
// `prompts`, the matching line of `typed` is typed. The pty echoes as a terminal does
// unless the program turns that off.
TerminalRun RunOnTerminal(const Args& args, const std::string& input, const std::vector<std::string>& prompts,
                          const std::vector<std::string>& typed) {
  ::signal(SIGPIPE, SIG_IGN);
  TerminalRun run;
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_TRUE(terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0);
  const std::string side = ::ptsname(terminal);
  int in[2], out[2], err[2];
  EXPECT_TRUE(::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0 && ::pipe2(err, O_CLOEXEC) == 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Opened in the new session, the pty becomes its controlling terminal, /dev/tty.
  posix_spawn_file_actions_addopen(&actions, 3, side.c_str(), O_RDWR, 0);
  posix_spawn_file_actions_addclose(&actions, 3);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<std::string> command = {CliProgram()};
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (!input.empty()) {
    EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  }
  ::close(in[1]);

  std::size_t next = 0;
  std::size_t seen = 0;  // how much of the screen the prompts were looked for in
  int fds[3] = {terminal, out[0], err[0]};
  std::string* into[3] = {&run.screen, &run.result.out, &run.result.err};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int exited = -1;
  while (fds[1] >= 0 || fds[2] >= 0 || exited < 0) {
    pollfd p[3];
    for (int i = 0; i < 3; ++i) p[i] = {fds[i], POLLIN, 0};
    ::poll(p, 3, 50);
    for (int i = 0; i < 3; ++i) {
      if (fds[i] < 0 || p[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i], buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (i > 0) {
        ::close(fds[i]);
        fds[i] = -1;
      }
    }
    if (next < prompts.size() && next < typed.size()) {
      const std::size_t at = run.screen.find(prompts[next], seen);
      if (at != std::string::npos) {
        seen = at + prompts[next].size();
        const std::string line = typed[next++] + "\n";
        EXPECT_EQ(::write(terminal, line.data(), line.size()), static_cast<ssize_t>(line.size()));
      }
    }
    if (exited < 0 && fds[1] < 0 && fds[2] < 0) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) exited = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program did not end; the terminal shows: " << run.screen;
      ::kill(pid, SIGKILL);
      exited = WaitCli(pid);
    }
  }
  run.result.exitCode = exited;
  for (pollfd p = {terminal, POLLIN, 0}; ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);) {
    char buffer[4096];
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;
    run.screen.append(buffer, static_cast<std::size_t>(n));
  }
  termios mode {};
  EXPECT_EQ(::tcgetattr(terminal, &mode), 0);
  run.echoAfter = (mode.c_lflag & ECHO) != 0;
  ::close(terminal);
  return run;
}

class CliSealTest : public CliFolderTest {
 protected:
  // Files are made readable by their owner alone, as passphrase files should be.
  void SetUp() override {
    CliFolderTest::SetUp();
    umask_ = ::umask(077);
    passFile_ = SaveBytes("pass.txt", kPassphrase + "\n");
    cover_ = Save("cover.bmp", PatternBitmap(60, 40));
  }

  // A 60 x 40 carrier of the message `stored`, written by the codec.
  std::string Carrier(const std::string& name, const std::string& stored) const {
    return SaveCarrier(name, stored, 60, 40);
  }
  Args Pass() const { return {"--passphrase-file", passFile_}; }

  // Runs where no terminal can be opened, so that a prompt would fail the run.
  static RunResult RunDetached(const Args& args, const std::string& input = {}) {
    RunSetup setup;
    setup.input = input;
    setup.newSession = true;
    return RunCli(args, setup);
  }

  void TearDown() override {
    ::umask(umask_);
    CliFolderTest::TearDown();
  }

  std::string passFile_;
  std::string cover_;
  mode_t umask_ = 022;
};

TEST_F(CliSealTest, HideSealThenExtractGivesBackTextAndBytesExactly) {
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
  struct Case {
    std::string message;
    Args mode;
    std::size_t stored;  // the block padded to 256 or 272 bytes inside, then to whole pixels
  } cases[] = {
      {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x98\x95 \xF0\x9F\x98\x80\r\nzweite Zeile, \xCE\xA9", {}, 522},
      {everyByte, {"--binary"}, 549},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.size());
    const std::string msg = SaveBytes("msg", c.message);
    const std::string carrier = Path("sealed.bmp");
    const RunResult hide = RunDetached(Args{"hide", "--seal", cover_, carrier, "--file", msg} + c.mode + Pass());
    ASSERT_EQ(hide.exitCode, 0) << hide.err;
    EXPECT_EQ(hide.err, "");
    const std::string stored = Stored(carrier);
    EXPECT_TRUE(velkast::IsSealedMessage(stored));
    EXPECT_EQ(stored.size(), c.stored);
    const RunResult extract = RunDetached(Args{"extract", carrier} + c.mode + Pass());
    EXPECT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_EQ(extract.out, c.message);
    EXPECT_EQ(extract.err, "");
  }
}

TEST_F(CliSealTest, LongestSealableMessageFitsAndOneByteMoreIsRefusedBeforeThePassphrase) {
  const RunResult capacity = RunCli({"capacity", "--seal", cover_});
  ASSERT_EQ(capacity.exitCode, 0) << capacity.err;
  // 60 x 40 pixels hold 1536 bytes: a block of 1492 bytes for 959 (960 inside), and of
  // 1538 for 960 (992 inside).
  const std::size_t plain = 1536;
  const std::size_t longest = 959;
  EXPECT_EQ(capacity.out, std::to_string(longest) + "\n");
  EXPECT_EQ(RunCli({"capacity", "-s", cover_}).out, capacity.out);

  const std::string fits = SaveBytes("fits", std::string(longest, 'x'));
  const RunResult hide = RunDetached(Args{"hide", "-s", cover_, Path("fits.bmp"), "-f", fits} + Pass());
  ASSERT_EQ(hide.exitCode, 0) << hide.err;
  EXPECT_EQ(RunDetached(Args{"extract", Path("fits.bmp")} + Pass()).out, std::string(longest, 'x'));

  // Refused from its size: no passphrase is asked for, nothing is written.
  const std::string refusal = "velkast-cli: " + cover_ + ": message is " + std::to_string(longest + 1) +
                              " bytes; this bitmap holds at most " + std::to_string(longest) + " once sealed (" +
                              std::to_string(plain) + " unsealed)\n";
  const std::string tooLong = SaveBytes("long", std::string(longest + 1, 'x'));
  for (const Args& mode : {Args{}, Args{"--binary"}}) {
    const RunResult r = RunDetached(Args{"hide", "--seal", cover_, Path("long.bmp"), "-f", tooLong} + mode);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, refusal);
    EXPECT_FALSE(fs::exists(Path("long.bmp")));
  }
  // A picture too small for any sealed block.
  const std::string tiny = Save("tiny.bmp", PatternBitmap(20, 12));
  const std::string tooFew = "velkast-cli: " + tiny + ": this bitmap holds at most " +
                             std::to_string(ComputeMaxMessageLength(20, 12)) +
                             " bytes, too few for a sealed message, which takes at least 522\n";
  for (const Args& args : {Args{"capacity", "--seal", tiny}, Args{"hide", "--seal", tiny, Path("t.bmp"), "-f", SaveBytes("empty.txt", "")}}) {
    const RunResult r = RunDetached(args);
    EXPECT_EQ(r.exitCode, 2) << args[0];
    EXPECT_EQ(r.err, tooFew);
  }
}

TEST_F(CliSealTest, WrongPassphraseOrAlteredBlockExitsFourAndWritesNothing) {
  const std::string block = Seal("the plan");
  const std::string carrier = Carrier("sealed.bmp", block);
  std::string changed = block;
  const std::size_t at = changed.find("\r\n") + 2 + 60;  // in the ciphertext's base64
  changed[at] = changed[at] == 'A' ? 'B' : 'A';
  const std::string altered = Carrier("altered.bmp", changed);
  const std::string wrong = SaveBytes("wrong.txt", kWrongPassphrase + "\n");
  const std::string blockFile = SaveBytes("block.txt", block);
  struct Case {
    Args args;
    std::string named;  // the file the error names
  } cases[] = {
      {{"extract", carrier, "--passphrase-file", wrong}, carrier},
      {{"extract", altered, "--passphrase-file", passFile_}, altered},
      {{"unseal", blockFile, "--passphrase-file", wrong}, blockFile},
  };
  for (const Case& c : cases) {
    for (const bool toFile : {false, true}) {
      SCOPED_TRACE(c.args[1] + (toFile ? " -o" : ""));
      const RunResult r = RunDetached(toFile ? c.args + Args{"-o", Path("out.txt")} : c.args);
      EXPECT_EQ(r.exitCode, 4);
      EXPECT_EQ(r.err, "velkast-cli: " + c.named + ": " + kNotOpened + "\n");
      EXPECT_EQ(r.out, "");
      EXPECT_FALSE(fs::exists(Path("out.txt")));
    }
  }
}

TEST_F(CliSealTest, ExtractSealedWritesTheBlockAsStoredWithoutAsking) {
  const std::string block = Seal("kept sealed");
  const std::string carrier = Carrier("sealed.bmp", block);
  for (const char* flag : {"--sealed", "-s"}) {
    const RunResult r = RunDetached({"extract", flag, carrier});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, PadToTriplets(block));
  }
  const std::string plain = Carrier("plain.bmp", "not sealed");
  const RunResult r = RunDetached({"extract", "--sealed", plain});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "velkast-cli: " + plain + ": the message is not sealed; extract without --sealed writes it\n");
  // A message that only looks like a block in its first line is not a sealed one.
  const std::string lookalike = Carrier("lookalike.bmp", "-----BEGIN VELKAST SEALED MESSAGE----- is how it starts");
  EXPECT_EQ(RunDetached({"extract", lookalike}).out, PadToTriplets("-----BEGIN VELKAST SEALED MESSAGE----- is how it starts"));
}

TEST_F(CliSealTest, UnsealOpensBlocksThatTravelledAsText) {
  const std::string message = "caf\xC3\xA9 \xF0\x9F\x98\x80\r\nline two";
  const std::string block = Seal(message);
  std::string lf = block;
  for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  std::string rewrapped;  // as a mail program that wraps at 40 columns leaves it
  std::string quoted;     // as a reply quotes it
  for (const std::string& line : Lines(lf + "\n")) {
    quoted += "> " + line + "\n";
    if (line.starts_with("-----")) {
      rewrapped += line + "\n";
      continue;
    }
    for (std::size_t at = 0; at < line.size(); at += 40) rewrapped += line.substr(at, 40) + "\n";
  }
  const std::string texts[] = {
      PadToTriplets(block),
      lf,
      "Hello Bob,\n\nthe note:\n\n" + rewrapped + "\n-- \nAlice\n",
      "Thanks! The note is below.\n\nOn Monday, Alice wrote:\n> Hello Bob,\n>\n" + quoted + ">\n> Alice\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::string file = SaveBytes("block.txt", text);
    for (const Args& source : {Args{file}, Args{"-"}, Args{}}) {
      const RunResult r = RunDetached(Args{"unseal"} + source + Pass(), source.empty() || source[0] == "-" ? text : "");
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(r.out, message);
    }
  }
  const RunResult r = RunDetached(Args{"unseal", SaveBytes("b.txt", block), "-o", Path("out.txt")} + Pass());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(Path("out.txt")), message);
}

TEST_F(CliSealTest, UnsealAndExtractRefuseUnsoundBlocksBeforeAskingForThePassphrase) {
  const std::string block = Seal("x");
  std::string starred = block;
  starred[starred.find("\r\n") + 7] = '*';
  std::string blob = velkast::UnwrapSealedBlock(block);
  blob[4] = 5;  // five passes
  const std::string greedy = velkast::WrapSealedBlock(blob);
  struct Case {
    std::string text;
    int exitCode;
    std::string words;
  } cases[] = {
      {"Dear Bob,\nnothing sealed here.\n", 1,
       "no sealed message: the text holds no line \"-----BEGIN VELKAST SEALED MESSAGE-----\""},
      {starred, 2, "the sealed message holds '*', which is not base64, on line 1 after its BEGIN line"},
      {block.substr(0, block.size() - 10), 2,
       "the sealed message is cut short: its line \"-----END VELKAST SEALED MESSAGE-----\" is missing"},
      {greedy, 2,
       "the sealed message asks for key-derivation limits above those it is opened with: opslimit 5 and memlimit 8 "
       "KiB, at most opslimit 4 and memlimit 1048576 KiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    // No passphrase option and no terminal: a prompt would fail with another error.
    const std::string file = SaveBytes("block.txt", c.text);
    const RunResult u = RunDetached({"unseal", file});
    EXPECT_EQ(u.exitCode, c.exitCode);
    EXPECT_EQ(u.err, "velkast-cli: " + file + ": " + c.words + "\n");
    if (c.exitCode == 1) continue;  // a carrier's message without the BEGIN line is not sealed
    const std::string carrier = Carrier("bad.bmp", c.text);
    const RunResult e = RunDetached({"extract", carrier});
    EXPECT_EQ(e.exitCode, c.exitCode);
    EXPECT_EQ(e.err, "velkast-cli: " + carrier + ": " + c.words + "\n");
  }
}

TEST_F(CliSealTest, PassphraseComesFromItsFileDescriptorOrStandardInputAndMustBeSound) {
  const std::string carrier = Carrier("sealed.bmp", Seal("opened"));
  const std::string missing = Path("missing.txt");
  struct Case {
    const char* what;
    Args options;
    std::string input;  // on standard input
    int exitCode;
    std::string err;  // after "velkast-cli: "
  } cases[] = {
      {"CR LF line", {"--passphrase-file", SaveBytes("crlf", kPassphrase + "\r\n")}, "", 0, ""},
      {"no line break", {"--passphrase-file", SaveBytes("bare", kPassphrase)}, "", 0, ""},
      {"first line only", {"--passphrase-file", SaveBytes("more", kPassphrase + "\nsecond line\n")}, "", 0, ""},
      {"standard input", {"--passphrase-file", "-"}, kPassphrase + "\n", 0, ""},
      {"descriptor 0", {"--passphrase-fd", "0"}, kPassphrase + "\n", 0, ""},
      {"empty first line", {"--passphrase-file", SaveBytes("lead", "\n" + kPassphrase)}, "", 2,
       Path("lead") + ": the passphrase is empty\n"},
      {"empty file", {"--passphrase-file", SaveBytes("empty", "")}, "", 2, Path("empty") + ": the passphrase is empty\n"},
      {"empty on descriptor 0", {"--passphrase-fd", "0"}, "\n", 2, "descriptor 0: the passphrase is empty\n"},
      {"not UTF-8", {"--passphrase-file", SaveBytes("latin1", "caf\xE9\n")}, "", 2,
       Path("latin1") + ": the passphrase is not UTF-8 text (byte 4)\n"},
      {"too long", {"--passphrase-file", SaveBytes("long", std::string(4097, 'p'))}, "", 2,
       Path("long") + ": the passphrase is longer than 4096 bytes\n"},
      {"missing file", {"--passphrase-file", missing}, "", 2,
       missing + ": cannot open the passphrase file: No such file or directory\n"},
      {"closed descriptor", {"--passphrase-fd", "9"}, "", 2,
       "descriptor 9: cannot read the passphrase: Bad file descriptor\n"},
      {"not a number", {"--passphrase-fd", "3x"}, "", 2,
       "--passphrase-fd takes the number of an open descriptor, not '3x'\n"},
      {"no terminal", {}, "", 2,
       "there is no terminal to ask for the passphrase on; give it with --passphrase-file or --passphrase-fd\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = RunDetached(Args{"extract", carrier} + c.options, c.input);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, c.exitCode == 0 ? "opened" : "");
    EXPECT_EQ(r.err, c.err.empty() ? "" : "velkast-cli: " + c.err);
  }
}

// Standard input carries the passphrase or the input, not both; passphrase options go only
// where a passphrase is read; sealed text must be UTF-8. All refused before any passphrase.
TEST_F(CliSealTest, RefusedBeforeAnyPassphraseIsRead) {
  const std::string block = SaveBytes("block.txt", Seal("x"));
  struct Case {
    Args args;
    int exitCode;
    std::string err;  // after "velkast-cli: "
  } cases[] = {
      {{"hide", "--seal", cover_, Path("o.bmp"), "--passphrase-file", "-"}, 2,
       "hide: the message and the passphrase cannot both come from standard input\n"},
      {{"hide", "--seal", cover_, Path("o.bmp"), "-f", "-", "--passphrase-fd", "0"}, 2,
       "hide: the message and the passphrase cannot both come from standard input\n"},
      {{"unseal", "--passphrase-file", "-"}, 2,
       "unseal: the sealed message and the passphrase cannot both come from standard input\n"},
      {{"hide", cover_, Path("o.bmp"), "-t", "x", "--passphrase-file", passFile_}, 2,
       "hide: --passphrase-file needs --seal (see 'velkast-cli hide --help')\n"},
      {{"extract", block, "--sealed", "--passphrase-fd", "0"}, 2,
       "extract: --sealed asks for no passphrase; drop --passphrase-fd (see 'velkast-cli extract --help')\n"},
      {{"unseal", block, "--passphrase-file", passFile_, "--passphrase-fd", "0"}, 2,
       "unseal: give either --passphrase-file or --passphrase-fd, not both (see 'velkast-cli unseal --help')\n"},
      {{"unseal", block, block}, 2, "unseal: unexpected argument '" + block + "' (see 'velkast-cli unseal --help')\n"},
      {{"probe", "--seal", block}, 2, "probe: unknown option '--seal' (see 'velkast-cli probe --help')\n"},
      {{"hide", "--seal", cover_, Path("o.bmp"), "-f", SaveBytes("latin1.txt", "caf\xE9")}, 2,
       Path("latin1.txt") + ": the message holds the byte 0xE9 at character 4 (byte 4), which is not UTF-8; --binary "
       "stores bytes as they are\n"},
      // Any user reads the arguments of a process waiting for its passphrase.
      {{"hide", "--seal", cover_, Path("o.bmp"), "-t", "ATTACK AT NOON"}, 2,
       "hide: --text would show the message to every user of this computer (ps) while the passphrase is asked; "
       "give it with --file FILE or on standard input (see 'velkast-cli hide --help')\n"},
      {{"hide", cover_, Path("o.bmp"), "-t", "x", "--fill"}, 2, "hide: --fill needs --seal (see 'velkast-cli hide --help')\n"},
      {{"capacity", "--fill", cover_}, 2, "capacity: --fill needs --seal (see 'velkast-cli capacity --help')\n"},
      // The message's own input by another name: the same pipe, the same file.
      {{"hide", "--seal", cover_, Path("o.bmp"), "--passphrase-file", "/dev/stdin"}, 2,
       "hide: the message and the passphrase cannot both come from standard input (--passphrase-file /dev/stdin is "
       "standard input)\n"},
      {{"hide", "--seal", cover_, Path("o.bmp"), "--passphrase-file", "/proc/self/fd/0"}, 2,
       "hide: the message and the passphrase cannot both come from standard input (--passphrase-file /proc/self/fd/0 "
       "is standard input)\n"},
      {{"unseal", "--passphrase-file", "/dev/fd/0"}, 2,
       "unseal: the sealed message and the passphrase cannot both come from standard input (--passphrase-file "
       "/dev/fd/0 is standard input)\n"},
      {{"hide", "--seal", cover_, Path("o.bmp"), "-f", passFile_, "--passphrase-file", Path("./pass.txt")}, 2,
       "hide: --passphrase-file " + Path("./pass.txt") + " is the file '" + passFile_ +
           "' that hide reads; the passphrase cannot come from it too\n"},
      {{"unseal", block, "--passphrase-file", block}, 2,
       "unseal: --passphrase-file " + block + " is the file '" + block + "' that unseal reads; the passphrase cannot come "
       "from it too\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const RunResult r = RunDetached(c.args, Seal("x") + "\n" + kPassphrase + "\n");
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err, "velkast-cli: " + c.err);
  }
  EXPECT_FALSE(fs::exists(Path("o.bmp")));
}

// An output that is the passphrase file would replace the only copy of the passphrase.
TEST_F(CliSealTest, OutputThatIsThePassphraseFileIsRefusedAndLeavesItWhole) {
  const std::string carrier = Path("sealed.bmp");
  ASSERT_EQ(RunDetached(Args{"hide", "--seal", cover_, carrier} + Pass(), "m").exitCode, 0);
  const std::string block = SaveBytes("block.txt", Seal("m"));
  const std::string keyBmp = SaveBytes("key.bmp", kPassphrase + "\n");
  const std::string link = Path("link-to-pass");
  fs::create_symlink(passFile_, link);
  const struct {
    Args args;
    std::string shown;
    std::string output;
  } cases[] = {
      {{"hide", "--seal", cover_, keyBmp, "--passphrase-file", keyBmp}, "--passphrase-file " + keyBmp, keyBmp},
      {{"extract", carrier, "-o", passFile_, "--passphrase-file", passFile_}, "--passphrase-file " + passFile_, passFile_},
      {{"extract", carrier, "-o", link, "--passphrase-file", passFile_}, "--passphrase-file " + passFile_, link},
      {{"unseal", block, "-o", passFile_, "--passphrase-fd", "3"}, "--passphrase-fd 3", passFile_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.output);
    RunSetup setup;
    setup.input = "m";
    setup.newSession = true;
    setup.launcher = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 3<" + passFile_};
    const RunResult r = RunCli(c.args, setup);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "velkast-cli: " + c.args[0] + ": " + c.shown + " is the file '" + c.output + "' that " + c.args[0] +
                         " writes; the passphrase cannot come from it too\n");
  }
  EXPECT_EQ(ReadFile(passFile_), kPassphrase + "\n");
  EXPECT_EQ(ReadFile(keyBmp), kPassphrase + "\n");
}

// Standard input a FIFO whose writer has gone: its path names the message's input, and
// is refused at once rather than opened to wait for a writer that never comes.
TEST_F(CliSealTest, FifoOfTheMessageWhoseWriterHasGoneIsRefusedByName) {
  const std::string fifo = Path("message.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  RunSetup setup;
  setup.newSession = true;
  setup.timeoutSeconds = 60;
  setup.launcher = {"/bin/sh", "-c", "exec 3<>" + fifo + "; printf m >&3; exec <" + fifo + " 3>&-; exec \"$0\" \"$@\""};
  const RunResult r = RunCli({"hide", "--seal", cover_, Path("o.bmp"), "--passphrase-file", fifo}, setup);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "velkast-cli: hide: the message and the passphrase cannot both come from standard input "
                   "(--passphrase-file " + fifo + " is standard input)\n");
  EXPECT_FALSE(fs::exists(Path("o.bmp")));
}

TEST_F(CliSealTest, TerminalIsAskedWithoutEchoTwiceToSealAndOnceToOpen) {
  const std::string seal = "Passphrase to seal the message: ";
  const std::string again = "The same passphrase again: ";
  const std::string open = "Passphrase of the sealed message: ";
  const std::string message = "typed at a terminal \xE2\x98\x95";
  const std::string carrier = Path("sealed.bmp");
  // The message comes from standard input; the passphrase from the terminal all the same.
  TerminalRun hide = RunOnTerminal({"hide", "--seal", cover_, carrier}, message, {seal, again}, {kPassphrase, kPassphrase});
  ASSERT_EQ(hide.result.exitCode, 0) << hide.result.err << hide.screen;
  EXPECT_EQ(hide.screen, seal + "\r\n" + again + "\r\n");
  EXPECT_TRUE(hide.echoAfter);
  EXPECT_EQ(RunDetached(Args{"extract", carrier} + Pass()).out, message);

  TerminalRun extract = RunOnTerminal({"extract", carrier}, "", {open}, {kPassphrase});
  EXPECT_EQ(extract.result.exitCode, 0) << extract.result.err;
  EXPECT_EQ(extract.result.out, message);
  EXPECT_EQ(extract.screen, open + "\r\n");
  EXPECT_TRUE(extract.echoAfter);

  const std::string m = SaveBytes("m.txt", "m");
  TerminalRun differ = RunOnTerminal({"hide", "--seal", cover_, Path("differ.bmp"), "-f", m}, "", {seal, again},
                                     {kPassphrase, kWrongPassphrase});
  EXPECT_EQ(differ.result.exitCode, 2);
  EXPECT_EQ(differ.result.err, "velkast-cli: the two passphrases differ; nothing was written\n");
  EXPECT_EQ(differ.screen.find(kWrongPassphrase), std::string::npos);
  EXPECT_TRUE(differ.echoAfter);
  EXPECT_FALSE(fs::exists(Path("differ.bmp")));

  // A confirmation that is only the start of the passphrase is another passphrase.
  TerminalRun prefix = RunOnTerminal({"hide", "--seal", cover_, Path("prefix.bmp"), "-f", m}, "", {seal, again},
                                     {kPassphrase, kPassphrase.substr(0, 10)});
  EXPECT_EQ(prefix.result.exitCode, 2);
  EXPECT_EQ(prefix.result.err, "velkast-cli: the two passphrases differ; nothing was written\n");
  EXPECT_FALSE(fs::exists(Path("prefix.bmp")));

  TerminalRun empty = RunOnTerminal({"extract", carrier}, "", {open}, {""});
  EXPECT_EQ(empty.result.exitCode, 2);
  EXPECT_EQ(empty.result.err, "velkast-cli: the passphrase is empty\n");

  // Ctrl+C at the prompt ends the program as it would, with the terminal's echo back on.
  TerminalRun interrupted = RunOnTerminal({"extract", carrier}, "", {open}, {"\x03"});
  EXPECT_EQ(interrupted.result.exitCode, 128 + SIGINT);
  EXPECT_EQ(interrupted.result.out, "");
  EXPECT_TRUE(interrupted.echoAfter);
}

// The longest passphrase is taken whatever its line break; one byte more is refused.
TEST_F(CliSealTest, LongestPassphraseIsTakenWithEitherLineBreak) {
  const std::string longest(4096, 'p');
  const std::string carrier = Carrier("sealed.bmp", Seal("opened", longest));
  struct Case {
    const char* what;
    std::string file;
    bool taken;
  } cases[] = {
      {"LF", longest + "\n", true},
      {"CR LF", longest + "\r\n", true},
      {"no line break", longest, true},
      {"one more, LF", longest + "p\n", false},
      {"one more, CR LF", longest + "p\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = SaveBytes("pass4096", c.file);
    const RunResult r = RunDetached({"extract", carrier, "--passphrase-file", file});
    EXPECT_EQ(r.exitCode, c.taken ? 0 : 2);
    EXPECT_EQ(r.out, c.taken ? "opened" : "");
    EXPECT_EQ(r.err, c.taken ? "" : "velkast-cli: " + file + ": the passphrase is longer than 4096 bytes\n");
  }
}

// One warning line each, and the seal goes ahead: a weak new passphrase (with zxcvbn's
// estimate), a passphrase file that its group or everyone may read.
TEST_F(CliSealTest, WeakPassphraseAndReadablePassphraseFileAreSaidOnceAndUsed) {
  const std::string msg = SaveBytes("msg.txt", "the plan");
  struct Case {
    const char* what;
    std::string passphrase;
    fs::perms mode;
    std::string err;  // the warning lines, before the name of the file
  } cases[] = {
      {"strong, own file", kPassphrase, fs::perms::owner_read, ""},
      {"weak", "password1", fs::perms::owner_read | fs::perms::owner_write,
       "velkast-cli: warning: this passphrase is weak: zxcvbn estimates it at "},
      {"group may read", kPassphrase, fs::perms::owner_read | fs::perms::group_read,
       "velkast-cli: warning: FILE: the passphrase file can be read by its group (mode 0440); keep it to yourself with "
       "chmod 600\n"},
      {"everyone may read", kPassphrase, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read,
       "velkast-cli: warning: FILE: the passphrase file can be read by every user (mode 0604); keep it to yourself "
       "with chmod 600\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = SaveBytes(std::string("pass-") + c.what, c.passphrase + "\n");
    fs::permissions(file, c.mode);
    const std::string carrier = Path("sealed.bmp");
    const RunResult hide = RunDetached({"hide", "--seal", cover_, carrier, "-f", msg, "--passphrase-file", file});
    EXPECT_EQ(hide.exitCode, 0) << hide.err;
    std::string expected = c.err;
    if (const std::size_t at = expected.find("FILE"); at != std::string::npos) expected.replace(at, 4, file);
    if (c.passphrase == "password1") {
      EXPECT_EQ(hide.err.rfind(expected, 0), 0u) << hide.err;
      EXPECT_NE(hide.err.find(" bits, below 50; sealing with it all the same\n"), std::string::npos) << hide.err;
      EXPECT_EQ(std::count(hide.err.begin(), hide.err.end(), '\n'), 1);
    } else {
      EXPECT_EQ(hide.err, expected);
    }
    // Opening warns of the file too, and asks nothing of the passphrase's strength.
    const RunResult extract = RunDetached({"extract", carrier, "--passphrase-file", file});
    EXPECT_EQ(extract.out, "the plan") << extract.err;
    EXPECT_EQ(extract.err, c.passphrase == "password1" ? "" : expected);
  }
}

// A message typed at the terminal as standard input: read to Ctrl+D, with one line saying so.
TEST_F(CliSealTest, MessageTypedAtTheTerminalIsReadUntilEndOfFile) {
  RunSetup setup;
  setup.onTerminal = true;
  setup.input = "typed\nat the terminal\n";
  const RunResult hide = RunCli(Args{"hide", "--seal", cover_, Path("typed.bmp")} + Pass(), setup);
  ASSERT_EQ(hide.exitCode, 0) << hide.err;
  EXPECT_EQ(hide.err, "velkast-cli: reading the message from standard input until end of file (Ctrl+D)\n");
  EXPECT_EQ(RunDetached(Args{"extract", Path("typed.bmp")} + Pass()).out, "typed\nat the terminal\n");
}

// extract with a passphrase opens a block that follows other text, as unseal does; without
// one, the message is the text it is.
TEST_F(CliSealTest, ExtractWithAPassphraseOpensABlockAfterOtherTextAsUnsealDoes) {
  const std::string text = "Dear Bob,\r\n> " + Seal("inside");
  std::string quoted = text;
  for (std::size_t at = quoted.find("\r\n", 14); at != std::string::npos; at = quoted.find("\r\n", at + 4)) {
    quoted.replace(at, 2, "\r\n> ");
  }
  const std::string carrier = Carrier("letter.bmp", quoted);
  const RunResult opened = RunDetached(Args{"extract", carrier} + Pass());
  EXPECT_EQ(opened.exitCode, 0) << opened.err;
  EXPECT_EQ(opened.out, "inside");
  EXPECT_EQ(RunDetached(Args{"unseal", SaveBytes("letter.txt", quoted)} + Pass()).out, "inside");
  const RunResult plain = RunDetached({"extract", carrier});
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.out.rfind("Dear Bob,\r\n> -----BEGIN VELKAST SEALED MESSAGE-----", 0), 0u) << plain.out;
}

// --fill: the stored length is the picture's, whatever the message; the longest message
// grows to what that block holds.
TEST_F(CliSealTest, FilledBlockTellsOnlyThePicturesSize) {
  // 60 x 40 pixels hold 1536 bytes: a padded plaintext of 991 bytes makes a block of 1534
  // (1059 bytes of blob, 1412 of base64 in 23 lines), of 1536 with the carrier's padding;
  // one byte more, 1538.
  const RunResult capacity = RunCli({"capacity", "--seal", "--fill", cover_});
  EXPECT_EQ(capacity.out, "990\n") << capacity.err;
  for (const std::size_t n : {std::size_t{0}, std::size_t{500}, std::size_t{990}}) {
    SCOPED_TRACE(n);
    const std::string msg = SaveBytes("msg.txt", std::string(n, 'f'));
    const RunResult hide = RunDetached(Args{"hide", "--seal", "--fill", cover_, Path("filled.bmp"), "-f", msg} + Pass());
    ASSERT_EQ(hide.exitCode, 0) << hide.err;
    EXPECT_EQ(Stored(Path("filled.bmp")).size(), 1536u);
    EXPECT_EQ(RunDetached(Args{"extract", Path("filled.bmp")} + Pass()).out, std::string(n, 'f'));
  }
  const std::string tooLong = SaveBytes("long.txt", std::string(991, 'f'));
  const RunResult refused = RunDetached(Args{"hide", "--seal", "--fill", cover_, Path("no.bmp"), "-f", tooLong} + Pass());
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err, "velkast-cli: " + cover_ + ": message is 991 bytes; this bitmap holds at most 990 once sealed "
                         "(1536 unsealed)\n");
}

// unseal reads at most 16 MiB: a file one byte longer is refused unread, a stream once
// that byte arrives; 16 MiB with the block at its end opens.
TEST_F(CliSealTest, UnsealInputJustOver16MiBIsRefused) {
  const std::size_t limit = 16 * 1024 * 1024;
  const std::string block = Seal("deep inside");
  const std::string fits = std::string(limit - block.size(), ' ') + block;
  const std::string over = fits + " ";
  const RunResult opened = RunDetached(Args{"unseal", SaveBytes("fits.txt", fits)} + Pass());
  EXPECT_EQ(opened.exitCode, 0) << opened.err;
  EXPECT_EQ(opened.out, "deep inside");
  const std::string file = SaveBytes("over.txt", over);
  const RunResult fromFile = RunDetached(Args{"unseal", file} + Pass());
  EXPECT_EQ(fromFile.exitCode, 2);
  EXPECT_EQ(fromFile.err, "velkast-cli: " + file + ": more than 16 MiB, far longer than any sealed message\n");
  const RunResult fromPipe = RunDetached(Args{"unseal"} + Pass(), over);
  EXPECT_EQ(fromPipe.exitCode, 2);
  EXPECT_EQ(fromPipe.err, "velkast-cli: standard input: more than 16 MiB, far longer than any sealed message\n");
}

TEST_F(CliSealTest, ProbeTellsWhetherAMessageIsSealedWithoutAsking) {
  const std::string sealed = Carrier("sealed.bmp", Seal("x"));
  const std::string plain = Carrier("plain.bmp", "hello");
  const std::string lookalike = Carrier("lookalike.bmp", "-----BEGIN VELKAST SEALED MESSAGE-----");
  const std::string empty = Carrier("empty.bmp", "");
  TBitmap bitmap = PatternBitmap(60, 40);
  WriteMarker(bitmap, 60);
  WriteLengthHeader(bitmap, 999'999);
  const std::string implausible = Save("implausible.bmp", bitmap);
  const std::string cover = cover_;
  const std::map<std::string, std::string> sealedField = {
      {sealed, "true"}, {plain, "false"}, {lookalike, "false"}, {empty, "false"}, {implausible, "null"}, {cover, "null"}};
  for (const auto& [file, value] : sealedField) {
    SCOPED_TRACE(file);
    const RunResult json = RunDetached({"probe", "--json", file});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find(",\"sealed\":" + value + ",\"capacity\":"), std::string::npos) << json.out;
    const RunResult text = RunDetached({"probe", file});
    const std::size_t at = text.out.find("  sealed:");
    if (value == "null") {
      EXPECT_EQ(at, std::string::npos) << text.out;
    } else {
      ASSERT_NE(at, std::string::npos) << text.out;
      EXPECT_EQ(text.out.substr(at, text.out.find('\n', at) - at), std::string("  sealed:         ") + (value == "true" ? "yes" : "no"));
    }
  }
}

}  // namespace
}  // namespace velkast::clitest
