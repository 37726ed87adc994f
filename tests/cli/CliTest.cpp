#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/CliFixtures.h"
#include "codec/Carrier.h"
#include "platform/bitmap/BmpReader.h"
#include "platform/bitmap/BmpWriter.h"
#include "platform/bitmap/TBitmap.h"

namespace velkast::clitest {
namespace {

namespace fs = std::filesystem;

// The error for a bitmap of W x H pixels, smaller than a carrier can be.
std::string TooSmall(int W, int H) {
  return std::to_string(W) + " x " + std::to_string(H) + " pixels is too small to carry a message (at least 10 x 4)";
}

// How often `part` occurs in `text`.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The bytes that a careless binary path would change or drop.
const std::string kAwkwardBytes("\x00\x0D\x0A\xE9\xFF" "ab", 7);

class CliTest : public CliFolderTest {
 protected:
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // An 8-bit palette file whose row 1 follows the marker pattern in its colours.
  std::string EightBitWithMarkerPattern(const std::string& name) const {
    const std::vector<std::uint32_t> palette = {0x00102030, 0x00112131, 0x00406080, 0x00F0E0D0};
    return SaveBytes(name, RawBmp(12, 6, 8, palette, [](int x, int y) -> std::uint32_t {
                       if (y == 1) return x % 2 == 1 ? 1 : 0;
                       return static_cast<std::uint32_t>(2 + (x + y) % 2);
                     }));
  }

  // A 24-bit file with the marker row and the stored length 16,777,215.
  std::string ImplausibleCarrier(const std::string& name) const {
    TBitmap bitmap = PatternBitmap(12, 6);
    WriteMarker(bitmap, 12);
    for (int x = 1; x <= 4; ++x) bitmap.SetPixel(x, 2, bitmap.GetPixel(x, 2) | 0x00030303u);
    return Save(name, bitmap);
  }
};

// One line on standard error, starting with the program's name.
::testing::AssertionResult OneErrorLine(const RunResult& r) {
  if (r.err.empty() || r.err.back() != '\n' || r.err.find('\n') != r.err.size() - 1) {
    return ::testing::AssertionFailure() << "not one line: [" << r.err << "]";
  }
  if (r.err.rfind("velkast-cli: ", 0) != 0) return ::testing::AssertionFailure() << "no prefix: " << r.err;
  return ::testing::AssertionSuccess();
}

// A flat JSON object as key -> raw value text (strings keep their quotes and escapes).
std::map<std::string, std::string> ParseFlatJson(const std::string& line) {
  std::map<std::string, std::string> fields;
  std::size_t i = 0;
  const auto token = [&]() {
    const std::size_t start = i;
    if (line[i] == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\') ++i;
      }
      ++i;
    } else {
      while (i < line.size() && line[i] != ',' && line[i] != '}') ++i;
    }
    return line.substr(start, i - start);
  };
  EXPECT_EQ(line.front(), '{');
  EXPECT_EQ(line.back(), '}');
  for (i = 1; i < line.size() && line[i] != '}';) {
    std::string key = token();
    EXPECT_EQ(line[i], ':') << line;
    ++i;
    fields[key.substr(1, key.size() - 2)] = token();
    if (line[i] == ',') ++i;
  }
  return fields;
}

// The human-readable probe output as file -> key -> value.
std::map<std::string, std::map<std::string, std::string>> ParseProbeText(const std::string& text) {
  std::map<std::string, std::map<std::string, std::string>> files;
  std::string current;
  for (const std::string& line : Lines(text)) {
    if (line.empty()) continue;
    if (line[0] != ' ') {
      current = line.substr(0, line.size() - 1);
      EXPECT_EQ(line.back(), ':') << line;
      continue;
    }
    const std::size_t colon = line.find(':');
    const std::size_t value = line.find_first_not_of(' ', colon + 1);
    files[current][line.substr(2, colon - 2)] = line.substr(value);
  }
  return files;
}

TEST_F(CliTest, HelpGoesToStdoutAndExitsZero) {
  const Args cases[] = {{"--help"}, {"-h"}, {"probe", "--help"}, {"hide", "-h"}, {"extract", "--help"},
                        {"capacity", "--help"}, {"unseal", "--help"}, {"hide", "a.bmp", "--help"}, {"extract", "-bh"}};
  for (const Args& args : cases) {
    const RunResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << args[0];
    EXPECT_EQ(r.err, "") << args[0];
    const std::string command = args[0][0] == '-' ? "COMMAND" : args[0];
    EXPECT_EQ(r.out.rfind("Usage: velkast-cli " + command, 0), 0u) << r.out;
  }
  const std::string help = RunCli({"--help"}).out;
  for (const char* word : {"probe", "hide", "extract", "unseal", "capacity", "Exit status", "  3  ", "  4  "}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
}

// Each help fits 80 columns and lists the exit statuses that its command can return;
// every command that the program's help names is checked.
TEST_F(CliTest, HelpFitsEightyColumnsAndListsTheCommandsExitStatuses) {
  const std::map<std::string, std::string> statuses = {
      {"", "01234"}, {"probe", "023"}, {"hide", "023"}, {"extract", "01234"}, {"capacity", "023"}, {"unseal", "01234"},
      {"exposure", "023"},
  };
  std::vector<std::string> commands = {""};
  bool inCommands = false;
  for (const std::string& line : Lines(RunCli({"--help"}).out)) {
    if (line == "Commands:") inCommands = true;
    else if (line.empty()) inCommands = false;
    else if (inCommands && line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ')
      commands.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  EXPECT_GE(commands.size(), 5u);
  for (const std::string& command : commands) {
    SCOPED_TRACE("velkast-cli " + command + " --help");
    const Args args = command.empty() ? Args{"--help"} : Args{command, "--help"};
    std::string listed;
    bool inStatuses = false;
    for (const std::string& line : Lines(RunCli(args).out)) {
      std::size_t columns = 0;
      for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      EXPECT_LE(columns, 80u) << line;
      if (line == "Exit status:") inStatuses = true;
      else if (inStatuses && line.size() > 4 && line.compare(0, 2, "  ") == 0 && line[2] != ' ') listed += line[2];
    }
    const auto expected = statuses.find(command);
    if (expected == statuses.end()) {
      ADD_FAILURE() << "the exit statuses of '" << command << "' are not in the table: " << listed;
      continue;
    }
    EXPECT_EQ(listed, expected->second);
  }
}

TEST_F(CliTest, VersionGoesToStdoutAndExitsZero) {
  for (const Args& args : {Args{"--version"}, Args{"-V"}, Args{"hide", "-V"}}) {
    const RunResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << args.back();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "velkast-cli " VELKAST_VERSION "\n");
  }
}

TEST_F(CliTest, BadUsageIsOneLineAndExitsTwo) {
  const std::string cover = Save("cover.bmp", PatternBitmap(20, 10));
  const std::string msg = SaveBytes("msg.txt", "hello");
  const std::string out = Path("out.bmp");
  struct UsageCase {
    Args args;
    std::string fragment;
  };
  const UsageCase cases[] = {
      {{}, "missing command"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"probe"}, "missing FILE"},
      {{"probe", "--json=yes", cover}, "'--json' takes no value"},
      {{"probe", "--text", "x", cover}, "unknown option '--text'"},
      {{"probe", "-jx", cover}, "probe: unknown option '-x'"},
      {{"-j", cover}, "unknown option '-j'"},
      {{"hide"}, "missing COVER"},
      {{"hide", cover}, "missing OUT"},
      {{"hide", cover, out, "extra"}, "unexpected argument 'extra'"},
      {{"hide", cover, out, "--text", "a", "--file", msg}, "not both"},
      {{"hide", cover, out, "--text"}, "'--text' needs a value"},
      {{"hide", cover, out, "--text", "a", "--text", "b"}, "'--text' given twice"},
      {{"hide", cover, out, "-x"}, "unknown option '-x'"},
      {{"hide", cover, out, "-t"}, "option '-t' needs a value"},
      {{"hide", cover, out, "-bf"}, "option '-f' needs a value"},
      {{"hide", cover, out, "-t", "a", "-f", msg}, "not both"},
      {{"hide", cover, out, "--binary=yes"}, "'--binary' takes no value"},
      {{"extract"}, "missing CARRIER"},
      {{"extract", cover, "--output"}, "'--output' needs a value"},
      {{"extract", cover, "--json"}, "unknown option '--json'"},
      {{"extract", cover, "-t", "x"}, "unknown option '-t'"},
      {{"capacity", cover, "-b"}, "unknown option '-b'"},
      {{"capacity"}, "missing FILE"},
      {{"capacity", cover, cover}, "unexpected argument"},
  };
  for (const UsageCase& c : cases) {
    const RunResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.fragment;
    EXPECT_TRUE(OneErrorLine(r)) << c.fragment;
    EXPECT_NE(r.err.find(c.fragment), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.fragment;
    // Each points to the help of its own command, or of the program without one.
    const bool named = !c.args.empty() && c.args[0].size() > 1 && c.args[0][0] != '-' && c.args[0] != "frobnicate";
    const std::string help = named ? "velkast-cli " + c.args[0] + " --help" : "velkast-cli --help";
    EXPECT_TRUE(r.err.ends_with(" (see '" + help + "')\n")) << r.err;
  }
  EXPECT_FALSE(fs::exists(out));
}

// A stored message with a NUL or a control byte that no text has is still written as
// text, with one line saying it looks binary and how to get its bytes; text with tabs,
// line breaks, form feeds and any Windows-1252 character gets no such line, and neither
// does --binary.
TEST_F(CliTest, ExtractSaysWhenAMessageLooksBinary) {
  const std::string cover = Save("cover.bmp", PatternBitmap(40, 30));
  const std::string carrier = Path("carrier.bmp");
  const struct {
    std::string stored;
    bool binary;
  } cases[] = {
      {"two\r\nlines\tand a\fpage", false},
      {"caf\xE9 \x80 \xFF", false},
      {std::string("a\0b", 3), true},
      {"\x1B[31mred", true},
      {"del\x7F", true},
      {"hole\x81", true},
      {"hole\x9D", true},
  };
  const std::string note = "velkast-cli: " + carrier +
                           ": the message looks binary (it holds NUL or control bytes); 'velkast-cli extract --binary' "
                           "writes its bytes exactly\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.stored));
    ASSERT_EQ(RunCli({"hide", cover, carrier, "--binary", "--file", SaveBytes("stored", c.stored)}).exitCode, 0);
    const RunResult text = RunCli({"extract", carrier});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.err, c.binary ? note : "");
    EXPECT_FALSE(text.out.empty());
    const RunResult bytes = RunCli({"extract", "--binary", carrier});
    EXPECT_EQ(bytes.err, "");
    EXPECT_EQ(bytes.out.substr(0, c.stored.size()), c.stored);
  }
}

TEST_F(CliTest, HideAndExtractRoundTripThroughFiles) {
  const std::string cover = Save("cover.bmp", PatternBitmap(40, 30));
  const std::string msg = SaveBytes("msg.bin", kAwkwardBytes);
  const std::string carrier = Path("carrier.bmp");
  const std::string extracted = Path("extracted.bin");

  RunResult r = RunCli({"hide", cover, carrier, "--binary", "--file", msg});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  r = RunCli({"extract", carrier, "-b", "--output", extracted});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  // Seven bytes are padded with two spaces to nine.
  EXPECT_EQ(ReadFile(extracted), kAwkwardBytes + "  ");
}

TEST_F(CliTest, HideAndExtractRoundTripThroughStandardStreams) {
  const std::string cover = Save("cover.bmp", PatternBitmap(40, 30));
  const std::string carrier = Path("carrier.bmp");
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
  struct StreamCase {
    std::string message;
    std::string stored;
  };
  const StreamCase cases[] = {
      {kAwkwardBytes, kAwkwardBytes + "  "},
      {"ab\r\n", "ab\r\n  "},
      {everyByte, everyByte + "  "},
      {"", ""},
  };
  for (const StreamCase& c : cases) {
    RunResult r = RunCli({"hide", cover, carrier, "--binary"}, c.message);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = RunCli({"extract", "--binary", carrier});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.stored) << c.message.size() << "-byte message";
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(CliTest, HideWithTextOptionStoresItsBytes) {
  const std::string cover = Save("cover.bmp", PatternBitmap(20, 10));
  const std::string carrier = Path("carrier.bmp");
  // The value may look like an option and may be empty; '=' and short forms are accepted.
  const std::pair<Args, std::string> cases[] = {
      {{"hide", cover, carrier, "--text", "\r\n\xC3\xA9\xC3\xBF"}, "\r\n\xE9\xFF  "},
      {{"hide", cover, carrier, "--binary", "--text", "\r\n\xE9\xFF"}, "\r\n\xE9\xFF  "},
      {{"hide", "--text", "-x", cover, carrier}, "-x "},
      {{"hide", cover, carrier, "--text=a=b"}, "a=b"},
      {{"hide", cover, carrier, "--text", ""}, ""},
      {{"hide", cover, carrier, "-t", "short"}, "short "},
      {{"hide", cover, carrier, "-tjoined"}, "joined"},
      {{"hide", cover, carrier, "-bt", "\xE9"}, "\xE9  "},
      {{"hide", "-b", cover, "-t\xFF", carrier}, "\xFF  "},
  };
  for (const auto& [args, stored] : cases) {
    ASSERT_EQ(RunCli(args).exitCode, 0) << args.back();
    EXPECT_EQ(RunCli({"extract", "-b", carrier}).out, stored) << args.back();
  }
}

// Each message through hide and extract, as UTF-8 text and as bytes, from --text, a file,
// "--file -" and standard input.
TEST_F(CliTest, MessagesAsTextAndAsBytes) {
  const std::string cover = Save("cover.bmp", PatternBitmap(40, 30));
  const std::string carrier = Path("carrier.bmp");
  const std::string kept = SaveBytes("kept.bmp", "keep me");
  const std::string c1Places = "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D";  // U+0081 ... U+009D
  struct MessageCase {
    const char* name;
    std::string input;
    std::string stored;  // as text, before the padding; empty with `refusal`
    std::string refusal;
  };
  const MessageCase cases[] = {
      {"ASCII", "Meet at noon", "Meet at noon", ""},
      {"Latin accents", "caf\xC3\xA9 na\xC3\xAFve Gr\xC3\xBC\xC3\x9F" "e", "caf\xE9 na\xEFve Gr\xFC\xDF" "e", ""},
      {"euro sign and dash", "5 \xE2\x82\xAC \xE2\x80\x94 ok", "5 \x80 \x97 ok", ""},
      {"euro signs alone", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", "\x80\x80\x80", ""},
      {"the five C1 places", c1Places, "\x81\x8D\x8F\x90\x9D", ""},
      {"CR LF", "one\r\ntwo", "one\r\ntwo", ""},
      {"bare LF", "one\ntwo\n", "one\ntwo\n", ""},
      {"empty", "", "", ""},
      {"outside Windows-1252", "Velkast: 12 \xCE\xA9 and \xE2\x86\x92", "",
       "the message holds \"\xCE\xA9\" (U+03A9) at character 13, which a message cannot store"},
      {"outside the basic plane", "ok \xF0\x9F\x98\x80", "",
       "the message holds \"\xF0\x9F\x98\x80\" (U+1F600) at character 4, which a message cannot store"},
      {"a C1 place Windows-1252 fills", "\xC2\x80", "", "the message holds U+0080 at character 1, which a message cannot store"},
      {"invalid UTF-8", "caf\xE9!", "", "the message holds the byte 0xE9 at character 4 (byte 4), which is not UTF-8"},
      {"invalid after a long character", "\xE2\x82\xAC\xC3(", "",
       "the message holds the byte 0xC3 at character 2 (byte 4), which is not UTF-8"},
      {"NUL", std::string("ab\0cd", 5), "", "the message holds NUL (U+0000) at character 3, which a message cannot store"},
      {"a stray continuation byte", "a\x80" "b", "", "the message holds the byte 0x80 at character 2 (byte 2), which is not UTF-8"},
      // Three bytes for U+00E9, which two carry: taken, it would store a byte the text never held.
      {"an overlong encoding", "caf\xE0\x83\xA9", "",
       "the message holds the byte 0xE0 at character 4 (byte 4), which is not UTF-8"},
      {"a surrogate", "x\xED\xA0\x80", "", "the message holds the byte 0xED at character 2 (byte 2), which is not UTF-8"},
  };
  const std::string fileName = Path("message.txt");
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(fileName, c.input);
    struct Source {
      Args options;
      std::string input;
      std::string prefix;  // of a refusal
    };
    std::vector<Source> sources = {{{"--file", fileName}, "", fileName + ": "}, {{"-f", "-"}, c.input, ""}, {{}, c.input, ""}};
    if (c.input.find('\0') == std::string::npos) sources.push_back({{"--text", c.input}, "", ""});
    for (const Source& source : sources) {
      SCOPED_TRACE(source.options.empty() ? "standard input" : source.options[0] + " " + source.options[1]);
      fs::remove(carrier);
      RunResult r = RunCli(Args{"hide", cover, carrier} + source.options, source.input);
      if (!c.refusal.empty()) {
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "velkast-cli: " + source.prefix + c.refusal + "; --binary stores bytes as they are\n");
        EXPECT_FALSE(fs::exists(carrier));
        EXPECT_EQ(RunCli(Args{"hide", cover, kept} + source.options, source.input).exitCode, 2);
        EXPECT_EQ(ReadFile(kept), "keep me");
      } else {
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        const std::string padding((3 - c.stored.size() % 3) % 3, ' ');
        EXPECT_EQ(RunCli({"extract", "--binary", carrier}).out, c.stored + padding);
        // Text comes back as it went in, and the padding with it.
        r = RunCli({"extract", carrier});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, c.input + padding);
      }
      // As bytes, every message is stored exactly as given.
      r = RunCli(Args{"hide", cover, carrier, "--binary"} + source.options, source.input);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const std::string padded = c.input + std::string((3 - c.input.size() % 3) % 3, ' ');
      EXPECT_EQ(RunCli({"extract", "-b", carrier}).out, padded);
    }
  }
}

// At a terminal, hide says once where it reads the message, so that nobody waits for a
// prompt; a pipe, a file or --text get no such note.
TEST_F(CliTest, HideAtATerminalSaysOnceWhereItReadsTheMessage) {
  const std::string cover = Save("cover.bmp", PatternBitmap(20, 10));
  const std::string carrier = Path("carrier.bmp");
  for (const Args& options : {Args{}, Args{"--file", "-"}}) {
    RunSetup terminal;
    terminal.input = "typed line\n";
    terminal.onTerminal = true;
    const RunResult r = RunCli(Args{"hide", cover, carrier} + options, terminal);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "velkast-cli: reading the message from standard input until end of file (Ctrl+D)\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(RunCli({"extract", carrier}).out, "typed line\n ");
  }
  const std::string msg = SaveBytes("msg.txt", "from a file");
  for (const Args& options : {Args{"--text", "given"}, Args{"--file", msg}}) {
    RunSetup terminal;
    terminal.onTerminal = true;
    const RunResult r = RunCli(Args{"hide", cover, carrier} + options, terminal);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "") << options[0];
  }
  const RunResult piped = RunCli({"hide", cover, carrier}, "piped");
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.err, "");
}

// The secrecy recipe of the documentation, as a shell runs it: gpg's armored output goes
// into hide as text, and gpg decrypts what extract writes, padding spaces and all.
TEST_F(CliTest, GpgRecipeGivesBackTheOriginal) {
  if (std::system("command -v gpg >/dev/null 2>&1 && command -v gpgconf >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "gpg is not installed";
  const std::string home = Path("gnupg");
  fs::create_directory(home);
  fs::permissions(home, fs::perms::owner_all, fs::perm_options::replace);
  const std::string env = "GNUPGHOME='" + home + "'; export GNUPGHOME; cd '" + dir_.string() + "' && ";
  // The agent that gpg starts ends with the test.
  struct AgentStop {
    std::string env;
    ~AgentStop() { std::system((env + "gpgconf --kill gpg-agent").c_str()); }
  } agentStop{env};
  Save("holiday.bmp", PatternBitmap(60, 40));
  SaveBytes("key.txt", "correct horse battery staple\n");
  const std::string cli = std::string("'") + VELKAST_BINARY_DIR "/src/cli/velkast-cli'";
  const std::string recipe = env +
      "gpg --symmetric --armor --batch --passphrase-file key.txt -o - letter.txt | tee armor.asc | " + cli +
      " hide holiday.bmp postcard.bmp && " + cli +
      " extract postcard.bmp | gpg --decrypt --batch --passphrase-file key.txt > back.txt 2>/dev/null";
  // Letters of growing length, each longer by a letter that compresses badly, until the
  // armor has needed both one and two spaces of padding.
  std::set<std::size_t> paddings;
  std::string letter = "Gr\xC3\xBC\xC3\x9F" "e, caf\xC3\xA9 \xE2\x82\xAC\r\nline two ";
  for (unsigned n = 1; n < 40 && !(paddings.count(1) && paddings.count(2)); ++n) {
    letter += static_cast<char>('a' + (n * 7919u) % 26u);
    SaveBytes("letter.txt", letter);
    ASSERT_EQ(std::system(recipe.c_str()), 0) << "letter of " << letter.size() << " bytes";
    EXPECT_EQ(ReadFile(Path("back.txt")), letter);
    const std::string armor = ReadFile(Path("armor.asc"));
    const std::string stored = RunCli({"extract", Path("postcard.bmp")}).out;
    ASSERT_EQ(stored.substr(0, armor.size()), armor);
    paddings.insert(stored.size() - armor.size());
  }
  EXPECT_TRUE(paddings.count(1) && paddings.count(2)) << paddings.size() << " paddings seen";
}

// hide writes each value by the closest rule, with --keep-high-bits as the windows do:
// the codec's pixels either way, and with --keep-high-bits bits 2 to 7 as they were.
TEST_F(CliTest, CarrierDiffersFromCoverOnlyAsTheCodecWritesIt) {
  const TBitmap cover = PatternBitmap(23, 9);  // rows padded to 4 bytes
  const std::string coverPath = Save("cover.bmp", cover);
  const std::string carrierPath = Path("carrier.bmp");
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "--keep-high-bits" : "closest");
    Args args{"hide", coverPath, carrierPath, "--text", "Velkast!"};
    if (keep) args.push_back("--keep-high-bits");
    ASSERT_EQ(RunCli(args).exitCode, 0);

    TBitmap expected;
    expected.AssignAs24Bit(cover);
    WriteCarrier(expected, 23, 9, PadToTriplets("Velkast!"), keep ? WriteRule::KeepHighBits : WriteRule::Closest);

    TBitmap carrier;
    LoadBmpFile(carrier, carrierPath);
    ASSERT_EQ(carrier.Width(), 23);
    ASSERT_EQ(carrier.Height(), 9);
    EXPECT_EQ(carrier.PixelFormat(), TPixelFormat::pf24bit);
    int changed = 0;
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 23; ++x) {
        EXPECT_EQ(carrier.GetPixel(x, y), expected.GetPixel(x, y)) << x << "," << y;
        if (keep) {
          EXPECT_EQ(carrier.GetPixel(x, y) & 0xFCFCFCu, cover.GetPixel(x, y) & 0xFCFCFCu) << x << "," << y;
        }
        changed += carrier.GetPixel(x, y) != cover.GetPixel(x, y);
      }
    }
    EXPECT_GT(changed, 0);
  }

  // An uncompressed 24-bit BMP with the pixels at offset 54 and a positive height.
  const std::string file = ReadFile(carrierPath);
  ASSERT_GE(file.size(), 54u);
  EXPECT_EQ(file.substr(0, 2), "BM");
  EXPECT_EQ(static_cast<unsigned char>(file[10]), 54);
  EXPECT_EQ(static_cast<unsigned char>(file[22]), 9);
  EXPECT_EQ(static_cast<unsigned char>(file[25]), 0);  // top byte of the height
  EXPECT_EQ(static_cast<unsigned char>(file[28]), 24);
  EXPECT_EQ(file[30], 0);
  EXPECT_EQ(file.size(), 54u + 9u * TBitmap::StrideFor(23));
}

TEST_F(CliTest, HideConvertsOtherFormatsToA24BitCarrier) {
  const std::vector<std::uint32_t> palette = {0x00000000, 0x00FFFFFF, 0x00204080, 0x00C06030};
  const std::string eight = SaveBytes("eight.bmp", RawBmp(13, 7, 8, palette, [](int x, int y) {
                                        return static_cast<std::uint32_t>((x + 2 * y) % 4);
                                      }));
  const auto colour32 = [](int x, int y) { return static_cast<std::uint32_t>(0x00A05010 + x * 0x010203 + y * 0x30); };
  const std::string thirtyTwo = SaveBytes("32.bmp", RawBmp(13, 7, 32, {}, colour32));
  for (const std::string& cover : {eight, thirtyTwo}) {
    const std::string carrier = Path("carrier.bmp");
    ASSERT_EQ(RunCli({"hide", cover, carrier, "--text", "abc"}).exitCode, 0) << cover;
    EXPECT_EQ(RunCli({"extract", carrier}).out, "abc") << cover;
    TBitmap loaded;
    LoadBmpFile(loaded, carrier);
    EXPECT_EQ(loaded.PixelFormat(), TPixelFormat::pf24bit);
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 13; ++x) {
        const std::uint32_t original = cover == eight ? palette[static_cast<std::size_t>((x + 2 * y) % 4)] : colour32(x, y);
        EXPECT_TRUE(ChannelsWithin(loaded.GetPixel(x, y), original, 3)) << cover << " " << x << "," << y;
      }
    }
  }
}

TEST_F(CliTest, ProbeReportsEveryKindOfFile) {
  const std::string plain = Save("plain.bmp", PatternBitmap(40, 30));
  const std::string carrier = Path("carrier.bmp");
  ASSERT_EQ(RunCli({"hide", plain, carrier, "--text", "seven b"}).exitCode, 0);
  const std::string implausible = ImplausibleCarrier("implausible.bmp");
  const std::string eight = EightBitWithMarkerPattern("eight.bmp");
  const std::string thirtyTwo = SaveBytes("32.bmp", RawBmp(10, 5, 32, {}, [](int, int) { return 0x00030303u; }));
  const std::string narrow = Save("narrow.bmp", PatternBitmap(9, 4));
  const std::string missing = Path("missing.bmp");
  const std::string text = SaveBytes("text.bmp", "This is not a picture.\n");
  const Args files = {plain, carrier, implausible, eight, thirtyTwo, narrow, missing, text};

  using Fields = std::map<std::string, std::string>;
  const auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
  const std::vector<Fields> expected = {
      {{"file", quoted(plain)}, {"width", "40"}, {"height", "30"}, {"format", "\"24-bit\""}, {"carrier", "false"},
       {"stored_length", "null"}, {"plausible", "null"}, {"sealed", "null"}, {"capacity", "717"}, {"attached", "null"}},
      {{"file", quoted(carrier)}, {"width", "40"}, {"height", "30"}, {"format", "\"24-bit\""}, {"carrier", "true"},
       {"stored_length", "9"}, {"plausible", "true"}, {"sealed", "false"}, {"capacity", "717"}, {"attached", "null"}},
      {{"file", quoted(implausible)}, {"width", "12"}, {"height", "6"}, {"format", "\"24-bit\""}, {"carrier", "true"},
       {"stored_length", "16777215"}, {"plausible", "false"}, {"sealed", "null"}, {"capacity", "9"}, {"attached", "null"}},
      {{"file", quoted(eight)}, {"width", "12"}, {"height", "6"}, {"format", "\"8-bit\""}, {"carrier", "false"},
       {"stored_length", "null"}, {"plausible", "null"}, {"sealed", "null"}, {"capacity", "9"}, {"attached", "null"}},
      {{"file", quoted(thirtyTwo)}, {"width", "10"}, {"height", "5"}, {"format", "\"32-bit\""}, {"carrier", "false"},
       {"stored_length", "null"}, {"plausible", "null"}, {"sealed", "null"}, {"capacity", "0"}, {"attached", "null"}},
  };

  RunResult r = RunCli(Args{"probe", "--json"} + files);
  EXPECT_EQ(r.exitCode, 2);
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), files.size()) << r.out;
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(ParseFlatJson(lines[i]), expected[i]) << lines[i];
  // A file that cannot be probed: its error, and its size once that was read.
  EXPECT_EQ(ParseFlatJson(lines[5]),
            (Fields{{"file", quoted(narrow)}, {"error", quoted(TooSmall(9, 4))}, {"width", "9"}, {"height", "4"}}));
  for (std::size_t i = expected.size() + 1; i < files.size(); ++i) {
    const Fields f = ParseFlatJson(lines[i]);
    EXPECT_EQ(f.size(), 2u) << lines[i];
    EXPECT_EQ(f.at("file"), quoted(files[i]));
    EXPECT_GT(f.at("error").size(), 2u);
    EXPECT_EQ(f.at("error").find(files[i]), std::string::npos) << lines[i];
  }
  // Each file that could not be probed has its line on standard error.
  const std::vector<std::string> errors = Lines(r.err);
  ASSERT_EQ(errors.size(), 3u) << r.err;
  EXPECT_EQ(errors[0], "velkast-cli: " + narrow + ": " + TooSmall(9, 4));
  EXPECT_EQ(errors[1].rfind("velkast-cli: " + missing + ": ", 0), 0u) << errors[1];
  EXPECT_EQ(errors[2].rfind("velkast-cli: " + text + ": ", 0), 0u) << errors[2];

  r = RunCli(Args{"probe"} + files);
  EXPECT_EQ(r.exitCode, 2);
  const auto human = ParseProbeText(r.out);
  ASSERT_EQ(human.size(), expected.size()) << r.out;
  const std::map<std::string, std::string> words = {{"true", "yes"}, {"false", "no"}};
  for (const Fields& json : expected) {
    const std::string file = json.at("file").substr(1, json.at("file").size() - 2);
    Fields want;
    for (const auto& [key, value] : json) {
      if (key == "file" || value == "null") continue;
      std::string name = key == "stored_length" ? "stored length" : key;
      want[name] = words.count(value) ? words.at(value) : value[0] == '"' ? value.substr(1, value.size() - 2) : value;
    }
    EXPECT_EQ(human.at(file), want) << file;
  }
  EXPECT_EQ(Lines(r.err).size(), 3u) << r.err;
}

// Once the headers were read, a file that cannot be probed has its size beside the error:
// one whose pixel data is cut short, in any class; one whose headers are refused has none.
TEST_F(CliTest, ProbeErrorsCarryTheSizeOnceTheHeadersWereRead) {
  const std::vector<std::uint8_t> whole = SaveBmpMemory(PatternBitmap(20, 10));
  const std::string cut = SaveBytes("cut.bmp", std::string(whole.begin(), whole.end() - 100));
  const std::vector<std::uint32_t> palette = {0x00102030, 0x00405060};
  const std::string eight = RawBmp(30, 7, 8, palette, [](int x, int) { return static_cast<std::uint32_t>(x % 2); });
  const std::string eightCut = SaveBytes("eight-cut.bmp", eight.substr(0, eight.size() - 3));  // a pixel of the last row
  std::string planes(whole.begin(), whole.end());
  planes[26] = 2;
  const std::string badPlanes = SaveBytes("planes.bmp", planes);
  struct SizeCase {
    std::string file;
    std::string error;
    std::string size;  // "" when there is none
  };
  const SizeCase cases[] = {
      {cut, "the bitmap's pixel data is truncated", "20 x 10"},
      {eightCut, "the bitmap's pixel data is truncated", "30 x 7"},
      {badPlanes, "the bitmap's planes field is 2, not 1", ""},
      {SaveBytes("text.bmp", "hello"), "the file is not a picture: neither a BMP, a PNG nor a JPEG file", ""},
  };
  for (const SizeCase& c : cases) {
    for (const bool fromStream : {false, true}) {
      SCOPED_TRACE(c.file + (fromStream ? " from a pipe" : ""));
      RunSetup setup;
      if (fromStream) setup.input = ReadFile(c.file);
      const std::string arg = fromStream ? "/dev/stdin" : c.file;
      const RunResult r = RunCli({"probe", "--json", arg}, setup);
      EXPECT_EQ(r.exitCode, 2);
      EXPECT_EQ(r.err, "velkast-cli: " + arg + ": " + c.error + "\n");
      std::map<std::string, std::string> want = {{"file", "\"" + arg + "\""}, {"error", "\"" + c.error + "\""}};
      if (!c.size.empty()) {
        want["width"] = c.size.substr(0, c.size.find(' '));
        want["height"] = c.size.substr(c.size.rfind(' ') + 1);
      }
      EXPECT_EQ(ParseFlatJson(Lines(r.out).at(0)), want);
    }
  }
}

// probe -r sorts each folder's names as the user's locale collates them (as ls does):
// under en_US letter case and accents do not come first, under C the bytes decide.
TEST_F(CliTest, ProbeRecursiveSortsNamesInTheLocalesCollationOrder) {
  const std::string locales = (scratch_ / "locales").string();
  fs::create_directory(locales);
  const std::string build = "localedef -i en_US -f UTF-8 '" + locales + "/en_US.UTF-8' >/dev/null 2>&1";
  if (std::system(build.c_str()) != 0) GTEST_SKIP() << "localedef cannot build en_US.UTF-8 (Debian's locales)";
  const std::string tree = Path("sorted");
  fs::create_directory(tree);
  for (const char* name : {"fig.bmp", "\xC3\xA9" "clair.bmp", "cherry.bmp", "Banana.bmp", "apple.bmp"}) {
    Save(std::string("sorted/") + name, PatternBitmap(10, 4));
  }
  const struct {
    const char* locale;
    std::vector<std::string> order;
  } cases[] = {
      {"en_US.UTF-8", {"apple.bmp", "Banana.bmp", "cherry.bmp", "\xC3\xA9" "clair.bmp", "fig.bmp"}},
      {"C", {"Banana.bmp", "apple.bmp", "cherry.bmp", "fig.bmp", "\xC3\xA9" "clair.bmp"}},
  };
  for (const auto& c : cases) {
    RunSetup setup;
    setup.launcher = {"/usr/bin/env", "LOCPATH=" + locales, std::string("LC_ALL=") + c.locale};
    const RunResult r = RunCli({"probe", "-r", "--json", tree}, setup);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> files;
    for (const std::string& line : Lines(r.out)) files.push_back(ParseFlatJson(line).at("file"));
    std::vector<std::string> expected;
    for (const std::string& name : c.order) expected.push_back("\"" + tree + "/" + name + "\"");
    EXPECT_EQ(files, expected) << c.locale;
  }
}

// probe -r walks folders for .bmp and .png files in any letter case, sorted by name with each
// subfolder's files in its place; it follows no link to a folder, reads no FIFO, and gives
// one error line for each file or folder it cannot read.
TEST_F(CliTest, ProbeRecursiveWalksFoldersInASortedOrder) {
  const std::string tree = Path("pictures");
  fs::create_directories(tree + "/b-holiday/deeper");
  fs::create_directories(tree + "/a.bmp.d");
  fs::create_directories(tree + "/folder.bmp");
  const std::string plain = Save("pictures/b-holiday/Beach.BMP", PatternBitmap(12, 6));
  Save("pictures/b-holiday/deeper/z.Bmp", PatternBitmap(10, 4));
  Save("pictures/a.bmp.d/inner.bmp", PatternBitmap(11, 5));
  Save("pictures/folder.bmp/x.bmp", PatternBitmap(13, 5));
  ASSERT_EQ(RunCli({"hide", plain, tree + "/c-carrier.bmp", "--text", "found"}).exitCode, 0);
  ASSERT_EQ(RunCli({"hide", plain, tree + "/f-photo.PNG", "--text", "found too"}).exitCode, 0);
  SaveBytes("pictures/notes.txt", "not a picture");
  SaveBytes("pictures/broken.bmp", "not a picture either");
  SaveBytes("pictures/cover.bmpx", "not taken");
  ASSERT_EQ(::mkfifo((tree + "/pipe.bmp").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("b-holiday", (tree + "/link-to-folder").c_str()), 0);
  ASSERT_EQ(::symlink("c-carrier.bmp", (tree + "/d-link.bmp").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere.bmp", (tree + "/e-dangling.bmp").c_str()), 0);
  const std::string single = Save("single.bmp", PatternBitmap(14, 4));

  RunSetup setup;
  setup.timeoutSeconds = 20;  // a FIFO that were read would wait for a writer
  const RunResult r = RunCli({"probe", "-r", "--json", tree, single}, setup);
  EXPECT_EQ(r.exitCode, 2);
  std::vector<std::string> files;
  for (const std::string& line : Lines(r.out)) files.push_back(ParseFlatJson(line).at("file"));
  const auto q = [](const std::string& s) { return "\"" + s + "\""; };
  EXPECT_EQ(files, (std::vector<std::string>{
                       q(tree + "/a.bmp.d/inner.bmp"), q(tree + "/b-holiday/Beach.BMP"),
                       q(tree + "/b-holiday/deeper/z.Bmp"), q(tree + "/broken.bmp"), q(tree + "/c-carrier.bmp"),
                       q(tree + "/d-link.bmp"), q(tree + "/e-dangling.bmp"), q(tree + "/f-photo.PNG"),
                       q(tree + "/folder.bmp/x.bmp"),
                       q(tree + "/pipe.bmp"), q(single)}));
  const std::vector<std::string> errors = Lines(r.err);
  ASSERT_EQ(errors.size(), 3u) << r.err;
  EXPECT_EQ(errors[0].rfind("velkast-cli: " + tree + "/broken.bmp: ", 0), 0u) << errors[0];
  EXPECT_EQ(errors[1], "velkast-cli: " + tree + "/e-dangling.bmp: cannot read the file: No such file or directory");
  EXPECT_EQ(errors[2], "velkast-cli: " + tree + "/pipe.bmp: cannot read the file: Not a regular file");
  EXPECT_EQ(ParseFlatJson(Lines(r.out).at(4)).at("carrier"), "true");
  EXPECT_EQ(ParseFlatJson(Lines(r.out).at(5)).at("carrier"), "true");

  // Without -r a folder is a file that cannot be probed; -r alone leaves files as they are.
  EXPECT_NE(RunCli({"probe", tree}).err.find("Is a directory"), std::string::npos);
  const RunResult one = RunCli({"probe", "--recursive", single});
  EXPECT_EQ(one.exitCode, 0);
  EXPECT_EQ(ParseProbeText(one.out).at(single).at("width"), "14");
  // A folder without pictures gives nothing and is no failure.
  fs::create_directory(Path("empty"));
  const RunResult none = RunCli({"probe", "-rj", Path("empty")});
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_EQ(none.out + none.err, "");

  // A folder that cannot be read has its line too; root reads every folder.
  if (::geteuid() != 0) {
    fs::create_directory(tree + "/locked");
    fs::permissions(tree + "/locked", fs::perms::none);
    const RunResult locked = RunCli({"probe", "-r", "-j", tree + "/locked"});
    fs::permissions(tree + "/locked", fs::perms::owner_all);
    EXPECT_EQ(locked.exitCode, 2);
    EXPECT_EQ(locked.err, "velkast-cli: " + tree + "/locked: cannot read the folder: Permission denied\n");
  }

  // The documented question: which of my pictures carry a message.
  if (std::system("command -v jq >/dev/null 2>&1") == 0) {
    const std::string command = "'" + CliProgram() + "' probe -r --json '" + tree + "' 2>/dev/null | jq -r 'select(.carrier) | .file' > '" +
                                Path("carriers.txt") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFile(Path("carriers.txt")), tree + "/c-carrier.bmp\n" + tree + "/d-link.bmp\n" + tree + "/f-photo.PNG\n");
  }
}

TEST_F(CliTest, ProbeExitsZeroWhenEveryFileWasProbed) {
  const std::string a = Save("a.bmp", PatternBitmap(10, 4));
  const RunResult r = RunCli({"probe", "--json", a, a});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Lines(r.out).size(), 2u);
}

TEST_F(CliTest, ProbeEscapesAwkwardFileNamesInJson) {
  const std::string name = std::string("q\"b\\c\x01\x1f") + "\xE9\xC3\xA9.bmp";
  const std::string path = Save(name, PatternBitmap(10, 4));
  const RunResult r = RunCli({"probe", "--json", path});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto fields = ParseFlatJson(Lines(r.out).at(0));
  std::string expected = "\"";
  expected += dir_.string();
  expected += "/q\\\"b\\\\c\\u0001\\u001f\\ufffd\xC3\xA9.bmp\"";
  EXPECT_EQ(fields.at("file"), expected);
  EXPECT_EQ(fields.at("capacity"), "3");
}

TEST_F(CliTest, ExtractWithoutAMessageExitsOne) {
  struct NoMessageCase {
    std::string file;
    std::string fragment;
  };
  const NoMessageCase cases[] = {
      {Save("plain.bmp", PatternBitmap(20, 10)), ": this picture carries no message\n"},
      {ImplausibleCarrier("implausible.bmp"), "16777215"},
      {EightBitWithMarkerPattern("eight.bmp"), "8-bit"},
  };
  for (const NoMessageCase& c : cases) {
    const std::string output = Path("message.txt");
    for (const Args& args : {Args{"extract", c.file}, Args{"extract", c.file, "--output", output}}) {
      const RunResult r = RunCli(args);
      EXPECT_EQ(r.exitCode, 1) << c.file;
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(OneErrorLine(r));
      // Plain words first, the detail after them.
      EXPECT_TRUE(r.err.starts_with("velkast-cli: " + c.file + ": this picture carries no message")) << r.err;
      EXPECT_NE(r.err.find(c.fragment), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(output)) << c.file;
  }
}

TEST_F(CliTest, UnusableInputExitsTwoForEveryCommand) {
  struct InputCase {
    std::string file;
    std::string fragment;  // empty: the reader's own message
  };
  const InputCase cases[] = {
      {Save("narrow.bmp", PatternBitmap(9, 4)), TooSmall(9, 4)},
      {Save("low.bmp", PatternBitmap(10, 3)), TooSmall(10, 3)},
      {SaveBytes("empty.bmp", ""), TooSmall(0, 0)},
      {Path("missing.bmp"), ""},
      {SaveBytes("text.bmp", "Plain text, no picture at all.\n"), ""},
  };
  const std::string out = Path("out.bmp");
  for (const InputCase& c : cases) {
    for (const Args& args : {Args{"capacity", c.file}, Args{"extract", c.file}, Args{"probe", c.file},
                             Args{"hide", c.file, out, "--text", "x"}}) {
      const RunResult r = RunCli(args);
      EXPECT_EQ(r.exitCode, 2) << args[0] << " " << c.file;
      EXPECT_EQ(r.out, "") << args[0];
      ASSERT_TRUE(OneErrorLine(r)) << args[0];
      EXPECT_EQ(r.err.rfind("velkast-cli: " + c.file + ": ", 0), 0u) << r.err;
      EXPECT_GT(r.err.size(), ("velkast-cli: " + c.file + ": \n").size()) << r.err;
      EXPECT_NE(r.err.find(c.fragment), std::string::npos) << r.err;
      EXPECT_EQ(Count(r.err, c.file), 1u) << r.err;
    }
  }
  EXPECT_FALSE(fs::exists(out));

  const std::string cover = Save("cover.bmp", PatternBitmap(20, 10));
  const RunResult r = RunCli({"hide", cover, out, "--file", Path("no-such-message.txt")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(OneErrorLine(r));
  EXPECT_NE(r.err.find("no-such-message.txt"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(CliTest, TooLongMessageNamesBothNumbersAndWritesNothing) {
  const std::string cover = Save("cover.bmp", PatternBitmap(10, 4));  // holds 3 bytes
  const std::string bigFile = SaveBytes("big.txt", std::string(5000, 'x'));
  const std::string out = Path("out.bmp");
  const std::string kept = SaveBytes("kept.bmp", "keep me");
  const auto from = [](const std::string& path) {
    RunSetup setup;
    setup.stdinPath = path;
    return setup;
  };
  RunSetup pipe;
  pipe.input = std::string(8 << 20, 'y');
  struct LongCase {
    Args options;
    RunSetup setup;
    std::string message;
  };
  // A regular file's size is known; a stream is read no further than one byte past the
  // capacity, so an endless one ends at once.
  const LongCase cases[] = {
      {{"--text", "abcd"}, {}, "message is 4 characters; this bitmap holds at most 3"},
      {{"--text", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"}, {}, "message is 4 characters; this bitmap holds at most 3"},
      {{"--binary", "--text", "abcd"}, {}, "message is 4 bytes; this bitmap holds at most 3"},
      {{"--binary", "--file", bigFile}, {}, "message is 5000 bytes; this bitmap holds at most 3"},
      {{"-b"}, from(bigFile), "message is 5000 bytes; this bitmap holds at most 3"},
      {{"-b"}, pipe, "message is more than 3 bytes; this bitmap holds at most 3"},
      {{"-b", "--file", "/dev/zero"}, {}, "message is more than 3 bytes; this bitmap holds at most 3"},
      // Text is read until it is surely too long: more than 3 bytes of UTF-8 a character.
      {{"--file", bigFile}, {}, "message is more than 3 characters (5000 bytes); this bitmap holds at most 3"},
      {{}, from(bigFile), "message is more than 3 characters (5000 bytes); this bitmap holds at most 3"},
      {{}, pipe, "message is more than 3 characters; this bitmap holds at most 3"},
      {{"--file", "/dev/zero"}, {}, "message is more than 3 characters; this bitmap holds at most 3"},
      {{}, from("/dev/zero"), "message is more than 3 characters; this bitmap holds at most 3"},
  };
  for (const LongCase& c : cases) {
    for (const std::string& target : {out, kept}) {
      RunSetup setup = c.setup;
      setup.timeoutSeconds = 20;
      const RunResult r = RunCli(Args{"hide", cover, target} + c.options, setup);
      EXPECT_EQ(r.exitCode, 2) << c.message;
      EXPECT_EQ(r.err, "velkast-cli: " + cover + ": " + c.message + "\n");
    }
    EXPECT_FALSE(fs::exists(out)) << c.message;
    EXPECT_EQ(ReadFile(kept), "keep me") << c.message;
  }
}

// A message of exactly the capacity fits and one more byte or character is refused, as
// text and as bytes, from --text, --file, a pipe and a file on standard input, also one
// whose first bytes another program has read already.
TEST_F(CliTest, ExactlyTheCapacityFitsAndOneMoreDoesNot) {
  const std::string cover = Save("cover.bmp", PatternBitmap(10, 4));  // holds 3 bytes
  const std::string out = Path("out.bmp");
  const std::string euros = "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";  // 3 characters in 9 bytes
  struct EdgeCase {
    bool binary;
    std::string message;
    std::string stored;                          // empty when refused
    std::string fromText, fromFile, fromStream;  // the refusals: "message is ..."
  };
  const EdgeCase cases[] = {
      {false, "abc", "abc", "", "", ""},
      {false, euros, "\x80\x80\x80", "", "", ""},
      {false, "abcd", "", "4 characters", "4 characters", "4 characters"},
      {false, euros + "a", "", "4 characters", "more than 3 characters (10 bytes)", "more than 3 characters"},
      {true, "a\xE9\xFF", "a\xE9\xFF", "", "", ""},
      {true, "abcd", "", "4 bytes", "4 bytes", "more than 3 bytes"},
  };
  const std::string file = Path("message.txt");
  const std::string afterHeader = Path("after-header.txt");
  for (const EdgeCase& c : cases) {
    WriteFile(file, c.message);
    WriteFile(afterHeader, "HEAD" + c.message);
    RunSetup stdinFile;
    stdinFile.stdinPath = file;
    RunSetup stdinAfterHeader;
    stdinAfterHeader.stdinPath = afterHeader;
    stdinAfterHeader.launcher = {"/bin/sh", "-c", "dd bs=4 count=1 of=/dev/null 2>/dev/null && exec \"$0\" \"$@\""};
    RunSetup pipe;
    pipe.input = c.message;
    const struct {
      const char* name;
      Args options;
      RunSetup setup;
      std::string refusal;
    } sources[] = {
        {"--text", {"--text", c.message}, {}, c.fromText},
        {"--file", {"--file", file}, {}, c.fromFile},
        {"standard input from a file", {}, stdinFile, c.fromFile},
        {"standard input from a file after its first 4 bytes", {}, stdinAfterHeader, c.fromFile},
        {"standard input from a pipe", {}, pipe, c.fromStream},
    };
    for (const auto& source : sources) {
      SCOPED_TRACE(std::string(c.binary ? "bytes " : "text ") + testing::PrintToString(c.message) + " " + source.name);
      fs::remove(out);
      const RunResult r = RunCli(Args{"hide", cover, out} + (c.binary ? Args{"--binary"} : Args{}) + source.options,
                                 source.setup);
      if (c.stored.empty()) {
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "velkast-cli: " + cover + ": message is " + source.refusal + "; this bitmap holds at most 3\n");
        EXPECT_FALSE(fs::exists(out));
      } else {
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(RunCli({"extract", "-b", out}).out, c.stored);
      }
    }
  }
}

TEST_F(CliTest, UnwritableOutputExitsThree) {
  const std::string cover = Save("cover.bmp", PatternBitmap(20, 10));
  const std::string carrier = Path("carrier.bmp");
  ASSERT_EQ(RunCli({"hide", cover, carrier, "--text", "hello"}).exitCode, 0);
  const std::string blocker = SaveBytes("file.txt", "a regular file");
  const std::string throughFile = blocker + "/out.bin";

  const std::string missing = "/proc/velkast-no-such-dir/out.bmp";
  const struct {
    Args args;
    std::string error;  // after "velkast-cli: "
  } cases[] = {
      {{"hide", cover, throughFile, "--text", "x"}, throughFile + ": cannot create the file: Not a directory"},
      {{"hide", cover, missing, "--text", "x"}, missing + ": cannot create the file: No such file or directory"},
      {{"hide", cover, "/dev/full", "--text", "x"}, "/dev/full: cannot write the file: No space left on device"},
      {{"extract", carrier, "--output", throughFile}, throughFile + ": cannot create the file: Not a directory"},
      {{"extract", carrier, "--output", "/dev/full"}, "/dev/full: cannot write the file: No space left on device"},
  };
  for (const auto& c : cases) {
    const RunResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, 3) << c.error;
    EXPECT_EQ(r.err, "velkast-cli: " + c.error + "\n");
  }
  EXPECT_EQ(ReadFile(blocker), "a regular file");

  const RunResult r = RunCli({"extract", carrier}, "", "/dev/full");
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_TRUE(OneErrorLine(r));
  EXPECT_NE(r.err.find("standard output"), std::string::npos) << r.err;
}

TEST_F(CliTest, ExtractOutputReplacesAnExistingFile) {
  const std::string cover = Save("cover.bmp", PatternBitmap(20, 10));
  const std::string carrier = Path("carrier.bmp");
  ASSERT_EQ(RunCli({"hide", cover, carrier, "--text", "new"}).exitCode, 0);
  const std::string output = SaveBytes("message.txt", "an older and longer message");
  ASSERT_EQ(RunCli({"extract", carrier, "--output", output}).exitCode, 0);
  EXPECT_EQ(ReadFile(output), "new");
}

// What the shell opened is written as it is: in append mode where it is, never renamed over.
TEST_F(CliTest, OutputsThatAreNotRegularFilesAreWrittenAsTheyAre) {
  const std::string cover = Save("cover.bmp", PatternBitmap(20, 10));
  const std::string carrier = Path("carrier.bmp");
  ASSERT_EQ(RunCli({"hide", cover, carrier, "--text", "new"}).exitCode, 0);
  const std::string log = Path("log.txt");
  for (const std::string output : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "-"}) {
    WriteFile(log, "LOG\n");
    RunSetup setup;
    setup.stdoutPath = log;
    setup.appendStdout = true;
    const RunResult r = RunCli({"extract", carrier, "--output", output}, setup);
    EXPECT_EQ(r.exitCode, 0) << output << ": " << r.err;
    EXPECT_EQ(ReadFile(log), "LOG\nnew") << output;
  }
  // Into a pipe, as in `velkast-cli hide c.bmp /dev/stdout --text new | wc -c`.
  const std::string bytes = ReadFile(carrier);
  for (const std::string out : {"/dev/stdout", "/dev/fd/1", "-"}) {
    const RunResult r = RunCli({"hide", cover, out, "--text", "new"});
    EXPECT_EQ(r.exitCode, 0) << out << ": " << r.err;
    EXPECT_EQ(r.out, bytes) << out;
  }
  EXPECT_EQ(RunCli({"extract", carrier, "--output", "-"}).out, "new");

  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(RunCli({"extract", carrier, "--output", fifo}).exitCode, 0);
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 3);
  EXPECT_STREQ(got, "new");
  ::close(reader);
  EXPECT_EQ(Names(), (std::vector<std::string>{"carrier.bmp", "cover.bmp", "fifo", "log.txt"}));
}

TEST_F(CliTest, OutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
  const std::string cover = Save("cover.bmp", PatternBitmap(20, 10));
  const std::string carrier = Path("carrier.bmp");
  ASSERT_EQ(RunCli({"hide", cover, carrier, "--text", "new"}).exitCode, 0);
  const std::string msg = SaveBytes("msg.txt", "hello");
  const std::string hardCarrier = Path("hard.bmp");
  const std::string linkedMsg = Path("msg-link.txt");
  ASSERT_EQ(::link(carrier.c_str(), hardCarrier.c_str()), 0);
  ASSERT_EQ(::symlink("msg.txt", linkedMsg.c_str()), 0);
  const std::string carrierBytes = ReadFile(carrier);
  RunSetup fromMsg;
  fromMsg.stdinPath = msg;
  RunSetup toCarrier;
  toCarrier.stdoutPath = carrier;
  toCarrier.appendStdout = true;
  struct SameCase {
    Args args;
    RunSetup setup;
    std::string names;
  };
  const SameCase cases[] = {
      {{"extract", carrier, "--output", carrier}, {}, "'" + carrier + "' and '" + carrier + "'"},
      {{"extract", carrier, "--output", hardCarrier}, {}, "'" + carrier + "' and '" + hardCarrier + "'"},
      {{"extract", carrier}, toCarrier, "'" + carrier + "' and 'standard output'"},
      {{"hide", cover, msg, "--file", msg}, {}, "'" + msg + "' and '" + msg + "'"},
      {{"hide", cover, linkedMsg, "--file", msg}, {}, "'" + msg + "' and '" + linkedMsg + "'"},
      {{"hide", cover, msg}, fromMsg, "'standard input' and '" + msg + "'"},
  };
  for (const SameCase& c : cases) {
    const RunResult r = RunCli(c.args, c.setup);
    EXPECT_EQ(r.exitCode, 2) << c.names;
    EXPECT_EQ(r.err, "velkast-cli: " + c.names + " are the same file\n");
    EXPECT_EQ(ReadFile(carrier), carrierBytes) << c.names;
    EXPECT_EQ(ReadFile(msg), "hello") << c.names;
  }
  // The cover itself may become the carrier: it is read whole before it is replaced.
  ASSERT_EQ(RunCli({"hide", cover, cover, "--text", "in place"}).exitCode, 0);
  EXPECT_EQ(RunCli({"extract", cover}).out, "in place ");
}

// A cover that is its own output is read whole before anything is written, also where
// the file is written in place (it has a second hard link): the carrier is the one a
// hide into another file writes, for covers whose carrier is laid out otherwise (8 bits
// a pixel, PNG) as for one laid out alike. The carriers take more than one band of rows,
// so that one written while its cover is read would overwrite rows not yet read.
TEST_F(CliTest, HideIntoItsOwnCoverGivesTheCarrierOfAnotherOutput) {
  constexpr int W = 1500;
  constexpr int H = 2000;  // 9 MB as a 24-bit carrier
  const std::string eight = RawBmp(W, H, 8, {0x102030, 0x405060, 0x708090, 0xA0B0C0},
                                   [](int x, int y) { return static_cast<std::uint32_t>(x * 3 + y) % 4; });
  const std::string png = Path("made.png");
  ASSERT_EQ(RunCli({"hide", Save("base.bmp", PatternBitmap(W, H)), png, "--text", "x"}).exitCode, 0);
  const struct {
    const char* name;
    std::string bytes;
  } covers[] = {
      {"cover24.bmp", ReadFile(Path("base.bmp"))},
      {"cover8.bmp", eight},
      {"cover.png", ReadFile(png)},
  };
  for (const auto& c : covers) {
    for (const bool linked : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (linked ? ", written in place" : ""));
      const std::string cover = SaveBytes(c.name, c.bytes);
      const std::string other = Path(std::string("other-") + c.name);
      ASSERT_EQ(RunCli({"hide", cover, other, "--text", "into itself"}).exitCode, 0);
      const std::string link = Path("link");
      if (linked) {
        ASSERT_EQ(::link(cover.c_str(), link.c_str()), 0);
      }
      const RunResult r = RunCli({"hide", cover, cover, "--text", "into itself"});
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_TRUE(ReadFile(cover) == ReadFile(other));
      if (linked) {
        EXPECT_TRUE(ReadFile(link) == ReadFile(other));
      }
      fs::remove(link);
    }
  }
}

TEST_F(CliTest, EmptyOutputPathIsRefusedBeforeAnythingIsWritten) {
  const std::string cover = Save("cover.bmp", PatternBitmap(20, 10));
  const std::string carrier = Path("carrier.bmp");
  ASSERT_EQ(RunCli({"hide", cover, carrier, "--text", "new"}).exitCode, 0);
  for (const Args& args : {Args{"hide", cover, "", "--text", "x"}, Args{"extract", carrier, "--output", ""}}) {
    const RunResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 2) << args[0];
    EXPECT_EQ(r.err, "velkast-cli: the output path is empty\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"carrier.bmp", "cover.bmp"}));
}

// Interrupted while it writes the carrier, hide leaves no file of any name behind.
TEST_F(CliTest, SaveInterruptedMidwayLeavesNoFileBehind) {
  const std::string cover = Save("cover.bmp", PatternBitmap(3000, 2000));
  const std::string out = Path("out.bmp");
  // A descriptor of the program's that stands for a file in our folder other than the cover.
  const auto writing = [&](pid_t pid) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fds, error)) {
      const std::string target = fs::read_symlink(entry.path(), error).string();
      if (target.rfind(dir_.string() + "/", 0) == 0 && target != cover) return true;
    }
    return false;
  };
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    bool interrupted = false;
    for (int attempt = 0; attempt < 20 && !interrupted; ++attempt) {
      const pid_t pid = Start(CliProgram(), {"hide", cover, out, "--text", "x"});
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (std::chrono::steady_clock::now() < deadline && fs::exists("/proc/" + std::to_string(pid) + "/fd/0")) {
        if (writing(pid)) {
          ::kill(pid, signal);
          break;
        }
      }
      interrupted = WaitCli(pid) == 128 + signal;
      // Killed or not, only a complete carrier may be there.
      if (fs::exists(out)) {
        EXPECT_EQ(RunCli({"extract", out}).out, "x  ") << strsignal(signal);
      }
      fs::remove(out);
      EXPECT_EQ(Names(), std::vector<std::string>{"cover.bmp"}) << strsignal(signal);
    }
    EXPECT_TRUE(interrupted) << strsignal(signal) << " never landed during the save";
  }
}

TEST_F(CliTest, SaveSyncsTheFolderAfterPuttingTheFileInPlace) {
  const std::string strace = "/usr/bin/strace";
  if (::access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "no strace";
  const std::string cover = Save("cover.bmp", PatternBitmap(20, 10));
  const std::string trace = (scratch_ / "hide.trace").string();
  for (int round = 0; round < 2; ++round) {  // a new file, then one replaced
    const pid_t pid = Start(strace, {"-y", "-e", "trace=fsync,linkat,renameat,renameat2", "-o", trace, CliProgram(),
                                     "hide", cover, Path("out.bmp"), "--text", "x"});
    if (WaitCli(pid) != 0) GTEST_SKIP() << "strace cannot trace here";
    const std::vector<std::string> calls = Lines(ReadFile(trace));
    fs::remove(trace);
    const auto placed = std::find_if(calls.rbegin(), calls.rend(), [](const std::string& call) {
      return call.find("\"out.bmp\"") != std::string::npos;
    });
    ASSERT_NE(placed, calls.rend()) << round;
    const std::string folderSync = "fsync(";
    const auto synced = std::find_if(calls.rbegin(), placed, [&](const std::string& call) {
      return call.rfind(folderSync, 0) == 0 && call.find("<" + dir_.string() + ">)") != std::string::npos;
    });
    EXPECT_NE(synced, placed) << "no fsync of the folder after: " << *placed;
  }
}

TEST_F(CliTest, CapacityForSeveralSizes) {
  const std::pair<std::pair<int, int>, std::string> cases[] = {
      {{10, 4}, "3"}, {{10, 5}, "0"}, {{11, 5}, "3"}, {{20, 20}, "201"}, {{640, 480}, "227406"}, {{1600, 1200}, "999999"},
  };
  for (const auto& [size, capacity] : cases) {
    const auto [w, h] = size;
    TBitmap bitmap;
    bitmap.SetSize(w, h);
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    const std::string file = Save("c.bmp", bitmap);
    const RunResult r = RunCli({"capacity", file});
    EXPECT_EQ(r.exitCode, 0) << w << " x " << h;
    EXPECT_EQ(r.out, capacity + "\n") << w << " x " << h;
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace velkast::clitest
