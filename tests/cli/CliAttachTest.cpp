// Files hidden with their names through the real program: hide --attach, extract -o, -O
// and to standard output, capacity --attach and probe, plain and sealed, each stored
// message checked against the envelope the model writes; hostile names and damaged
// envelopes from tables.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/CliFixtures.h"
#include "codec/Carrier.h"
#include "platform/seal/Seal.h"
#include "platform/seal/SealedBlock.h"
#include "seal/SealTestUtil.h"
#include "support/EnvelopeModel.h"

namespace velkast::clitest {
namespace {

namespace fs = std::filesystem;
using test::FileBytes;
using test::ModelEnvelope;
using test::ModelPadded;

const std::string kPassphrase = "attach \xC3\xA9 phrase";

// Fixture for running the program on attached files. SetUp leaves a 40 x 30 cover, a passphrase
// file and an empty folder `out_`, which is the current folder of whatever InOut runs, so a file
// written under its stored name lands there and OutNames can list it.
class CliAttachTest : public CliFolderTest {
 protected:
  // The base class has to go first, since Save and `scratch_` are used straight after it.
  void SetUp() override {
    CliFolderTest::SetUp();
    cover_ = Save("cover.bmp", PatternBitmap(40, 30));
    passFile_ = (scratch_ / "pass.txt").string();
    // The newline ends the line in the file and is no part of the passphrase: the sealed tests
    // open the program's blocks with kPassphrase alone, and seal with it what the program must
    // open.
    WriteFile(passFile_, kPassphrase + "\n");
    fs::permissions(passFile_, fs::perms::owner_read | fs::perms::owner_write);
    out_ = scratch_ / "out";
    fs::create_directory(out_);
  }

  // The file `name` holding `bytes`, in a folder of its own under the scratch folder.
  std::string Given(const std::string& name, const std::string& bytes) {
    // A fresh number for each call keeps create_directory from meeting an existing folder, so one
    // test can ask for the same file name many times with different bytes.
    const fs::path folder = scratch_ / ("given" + std::to_string(++given_));
    fs::create_directory(folder);
    WriteFile(folder / name, bytes);
    return (folder / name).string();
  }
  // A 40 x 30 carrier of `stored`, written by the codec.
  std::string Carrier(const std::string& name, const std::string& stored) const {
    return SaveCarrier(name, stored, 40, 30);
  }
  Args Pass() const { return {"--passphrase-file", passFile_}; }
  // Runs with `out_` as the current folder and no terminal to ask on.
  RunResult InOut(const Args& args) const {
    RunSetup setup;
    // env -C changes the folder for the child process alone; the test process keeps its own
    // current folder, which other tests may rely on.
    setup.launcher = {"/usr/bin/env", "-C", out_.string()};
    setup.newSession = true;
    return RunCli(args, setup);
  }
  std::vector<std::string> OutNames() const {
    // Directory order is unspecified, so callers compare this with an empty list or a single name.
    // Links and FIFOs are listed too, including links that lead nowhere.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out_)) names.push_back(entry.path().filename().string());
    return names;
  }
  void EmptyOut() {
    fs::remove_all(out_);
    fs::create_directory(out_);
  }

  std::string cover_;
  std::string passFile_;
  fs::path out_;
  int given_ = 0;
};

TEST_F(CliAttachTest, FilesOfEverySmallSizeAndTheLargestComeBackExactlyUnderTheirNames) {
  const std::string names[] = {"a.bin", "two words.txt", "\xC3\xA9t\xC3\xA9 \xD0\x96urnal.pdf"};
  // The bytes of message the cover can hold. An attached file shares them with its envelope, which
  // costs 14 bytes and the name.
  const std::size_t room = static_cast<std::size_t>(ComputeMaxMessageLength(40, 30));
  for (const std::string& name : names) {
    // The folders in front of the name are not charged for, and the file need not exist: only the
    // last part of the path counts towards the result.
    const RunResult capacity = RunCli({"capacity", "--attach", "some/folder/" + name, cover_});
    ASSERT_EQ(capacity.exitCode, 0) << capacity.err;
    // Names count in bytes, not characters: "a.bin" leaves room - 19, while the third name has 14
    // characters but 17 bytes and leaves room - 31.
    const std::size_t largest = room - 14 - name.size();
    EXPECT_EQ(capacity.out, std::to_string(largest) + "\n");
    // The small sizes move the end of the envelope one byte at a time, so the padding after it is
    // met at different lengths; `largest` makes envelope and name fill the room to the last byte.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}, largest}) {
      SCOPED_TRACE(name + ", " + std::to_string(size) + " bytes");
      const std::string bytes = FileBytes(size);
      const std::string carrier = Path("carrier.bmp");
      const RunResult hide = RunCli({"hide", cover_, carrier, "--attach", Given(name, bytes)});
      ASSERT_EQ(hide.exitCode, 0) << hide.err;
      // Comparing with the model, not just with what extract returns, catches a change of format
      // that hide and extract would make together and so hide from a round trip.
      EXPECT_EQ(Stored(carrier), ModelPadded(ModelEnvelope(name, bytes)));
      const RunResult toFile = RunCli({"extract", carrier, "-o", Path("got")});
      ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
      EXPECT_EQ(ReadFile(Path("got")), bytes);
      // Standard output is captured here, not a terminal, so the file's bare bytes come out; at a
      // terminal extract prints a line about the file instead.
      EXPECT_EQ(RunCli({"extract", carrier}).out, bytes);
      // The folder has to be empty before each -O: a file left by the previous size would make
      // extract refuse the name, and OutNames would not be the single name expected.
      EmptyOut();
      const RunResult named = InOut({"extract", "-O", carrier});
      ASSERT_EQ(named.exitCode, 0) << named.err;
      EXPECT_EQ(OutNames(), std::vector<std::string>{name});
      EXPECT_EQ(ReadFile(out_ / name), bytes);
    }
  }
}

TEST_F(CliAttachTest, OneByteMoreThanFitsIsRefusedNamingBothSizes) {
  const std::string name = "big file.bin";
  const std::size_t largest = static_cast<std::size_t>(ComputeMaxMessageLength(40, 30)) - 14 - name.size();
  const std::string file = Given(name, FileBytes(largest + 1));
  for (const Args& mode : {Args{}, Args{"--seal"} + Pass()}) {
    // largest + 14 + name.size() is the room of the cover again. Sealing takes its share of that
    // first, and the envelope and name come out of what is left, so the limit named in the message
    // is lower than the plain one. The same file is one byte too long for the plain mode and
    // further over for the sealed one.
    const std::size_t most = mode.empty() ? largest : *LongestSealedMessage(largest + 14 + name.size()) - 14 - name.size();
    const RunResult r = RunCli(Args{"hide", cover_, Path("big.bmp"), "--attach", file} + mode);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "velkast-cli: " + file + ": the file is " + std::to_string(largest + 1) + " bytes; this bitmap holds a file of at most " + std::to_string(most) + " bytes under this name" +
                         (mode.empty() ? "" : " once sealed") + "\n");
    EXPECT_FALSE(fs::exists(Path("big.bmp")));
  }
}

TEST_F(CliAttachTest, APictureTooSmallForAnyFileOfTheNameIsRefusedNamingIt) {
  const std::string tiny = Save("tiny.bmp", PatternBitmap(12, 5));  // 3 bytes of message
  const std::string refusal = "velkast-cli: " + tiny +
                              ": this bitmap holds at most 3 bytes, too few for a file named 'a.txt', which takes 19 "
                              "bytes before its own\n";
  // The name needs 14 + 5 = 19 bytes and the picture holds 3, so even the empty file given to hide
  // is refused. Both commands must report it in the same words, as the limit of zero bytes would
  // otherwise look like a usable answer.
  for (const Args& args : {Args{"capacity", "--attach", "a.txt", tiny}, Args{"hide", tiny, Path("t.bmp"), "-a", Given("a.txt", "")}}) {
    const RunResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 2) << args[0];
    EXPECT_EQ(r.err, refusal);
  }
  EXPECT_FALSE(fs::exists(Path("t.bmp")));
}

// Sealed, the envelope is the plaintext: the model's bytes come out of the block.
TEST_F(CliAttachTest, SealedFilesKeepNameAndSizeInsideTheBlock) {
  const std::string name = "\xC3\xA9t\xC3\xA9 notes.txt";
  // No passphrase is given: how much a sealed picture holds depends on sizes alone.
  const RunResult capacity = RunCli({"capacity", "-s", "-a", name, cover_});
  ASSERT_EQ(capacity.exitCode, 0) << capacity.err;
  const std::size_t largest = std::stoul(capacity.out);
  // The name is 13 characters but 15 bytes, so the result is 29 less than the longest message that
  // can be sealed into this cover.
  EXPECT_EQ(largest, *LongestSealedMessage(static_cast<std::size_t>(ComputeMaxMessageLength(40, 30))) - 14 -
                         name.size());
  for (const std::size_t size : {std::size_t{0}, std::size_t{4}, largest}) {
    SCOPED_TRACE(size);
    const std::string bytes = FileBytes(size);
    const std::string carrier = Path("sealed.bmp");
    const RunResult hide = RunCli(Args{"hide", "--seal", cover_, carrier, "-a", Given(name, bytes)} + Pass());
    ASSERT_EQ(hide.exitCode, 0) << hide.err;
    const std::string stored = Stored(carrier);
    // Anyone can read the stored block without the passphrase, so the name must not show in it.
    EXPECT_EQ(stored.find(name), std::string::npos);
    // Opened here in the test process, without the program's own extract, so that a fault shared
    // by its hide and extract would still show.
    const auto opened = OpenSealedBlob(SealedBlob(UnwrapSealedBlock(stored)), sealtest::Passphrase(kPassphrase));
    ASSERT_TRUE(opened);
    // The model's envelope without ModelPadded: unlike a plain carrier, the sealed plaintext ends
    // with the envelope itself.
    EXPECT_EQ(opened->View(), ModelEnvelope(name, bytes));
    EmptyOut();
    const RunResult named = InOut(Args{"extract", "-O", carrier} + Pass());
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(ReadFile(out_ / name), bytes);
  }
  // Made elsewhere (the model's envelope sealed here), opened by extract.
  const std::string carrier =
      Carrier("model.bmp", SealMessage(ModelEnvelope("m.bin", "\x01\x02"), sealtest::Passphrase(kPassphrase),
                                            std::nullopt, sealtest::kFast));
  const RunResult r = RunCli(Args{"extract", carrier, "-o", Path("m")} + Pass());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("m")), "\x01\x02");
}

TEST_F(CliAttachTest, StoredNameReplacesAFileOnlyWithForce) {
  const std::string carrier = Carrier("c.bmp", ModelEnvelope("note.txt", "new"));
  WriteFile(out_ / "note.txt", "old content");
  const RunResult kept = InOut({"extract", "-O", carrier});
  // A name that is already taken gives exit code 3, apart from the 2 that stands for a stored name
  // that cannot be used at all.
  EXPECT_EQ(kept.exitCode, 3);
  EXPECT_EQ(kept.err, "velkast-cli: 'note.txt': a file of this name exists; --force replaces it\n");
  EXPECT_EQ(ReadFile(out_ / "note.txt"), "old content");
  // A link of that name is no way out of the folder either.
  fs::create_symlink(scratch_ / "elsewhere", out_ / "link.txt");
  EXPECT_EQ(InOut({"extract", "-O", Carrier("l.bmp", ModelEnvelope("link.txt", "x"))}).exitCode, 3);
  // The link's target did not exist, and exists() follows links, so a file here would mean that
  // extract had written through the link.
  EXPECT_FALSE(fs::exists(scratch_ / "elsewhere"));
  const RunResult forced = InOut({"extract", "-O", "--force", carrier});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(ReadFile(out_ / "note.txt"), "new");
  // --force replaces a file, and writes through nothing else of the name: a link to a
  // file outside the folder, a dangling one, a FIFO.
  WriteFile(scratch_ / "outside.txt", "outside");
  fs::create_symlink(scratch_ / "outside.txt", out_ / "to-outside.txt");
  fs::create_symlink(scratch_ / "nowhere", out_ / "dangling.txt");
  // Opening a FIFO for writing normally waits for a reader, and there is none here. The time limit
  // set below turns such a wait into a failed test; InOut sets no limit of its own, which is why
  // the setup is spelled out in the loop.
  ASSERT_EQ(::mkfifo((out_ / "fifo.txt").c_str(), 0600), 0);
  for (const char* name : {"to-outside.txt", "dangling.txt", "fifo.txt"}) {
    SCOPED_TRACE(name);
    RunSetup setup;
    setup.launcher = {"/usr/bin/env", "-C", out_.string()};
    setup.newSession = true;
    setup.timeoutSeconds = 60;
    const RunResult r = RunCli({"extract", "-O", "--force", Carrier("f.bmp", ModelEnvelope(name, "x"))}, setup);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    // rfind with position 0 matches only at the start, so the message must begin with the
    // program's name and the refused one. The reason after it differs between links and FIFOs and
    // is left open.
    EXPECT_EQ(r.err.rfind(std::string("velkast-cli: '") + name + "': ", 0), 0u) << r.err;
  }
  EXPECT_EQ(ReadFile(scratch_ / "outside.txt"), "outside");
  EXPECT_FALSE(fs::exists(scratch_ / "nowhere"));
  // The link itself must survive too: replacing it with a regular file would keep the outside file
  // intact but would still not be what --force allows.
  EXPECT_TRUE(fs::is_symlink(out_ / "to-outside.txt"));
}

TEST_F(CliAttachTest, HostileStoredNamesAreRefusedByStoredNameAndWriteNothing) {
  // Each name that escaped the folder would lead into the scratch folder.
  const std::string escape = (scratch_ / "escape.txt").string();
  // The NUL case gives its length, 3, because the literal would otherwise end at the NUL and leave
  // the harmless name "a". The bytes C2 9B are valid UTF-8 for U+009B, a control character above
  // ASCII, so a check of bytes below 0x20 would miss it. In the last case E9 opens a three-byte
  // sequence, but a plain 't' follows.
  const struct {
    std::string name;
    std::string reason;
  } cases[] = {
      {"../escape.txt", "holds a '/'"},
      {escape, "holds a '/'"},
      {".", "is '.' or '..'"},
      {"..", "is '.' or '..'"},
      {std::string("a\0b", 3), "holds a NUL"},
      {"line\nbreak", "holds a control character"},
      {"\x1B[31mred", "holds a control character"},
      {"c1\xC2\x9B", "holds a control character"},
      {"latin1 \xE9t\xE9", "is not UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const std::string carrier = Carrier("hostile.bmp", ModelEnvelope(c.name, "payload"));
    const RunResult r = InOut({"extract", "-O", carrier});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(" " + c.reason + "; give the file a name with -o"), std::string::npos) << r.err;
    // One line, with the name shown harmlessly.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(r.err.find('\x1B'), std::string::npos);
    EXPECT_TRUE(OutNames().empty());
    EXPECT_FALSE(fs::exists(escape));
    // Under a name of the user's own it comes out.
    const RunResult named = RunCli({"extract", carrier, "-o", Path("chosen")});
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(ReadFile(Path("chosen")), "payload");
  }
  // Hide refuses to store such a name in the first place.
  const RunResult hide = RunCli({"hide", cover_, Path("h.bmp"), "--attach", Given("tab\there", "x")});
  EXPECT_EQ(hide.exitCode, 2);
  EXPECT_NE(hide.err.find("holds a control character, so it cannot be stored"), std::string::npos) << hide.err;
  EXPECT_FALSE(fs::exists(Path("h.bmp")));
}

TEST_F(CliAttachTest, DamagedEnvelopesAreRefusedEverywhereAndWriteNothing) {
  // The whole envelope is 14 + 6 + 5 = 25 bytes: the fixed cost, "ok.txt" and "hello". Cutting it
  // to 18 leaves the tag and the name's length intact, so the damage shows only when the end is
  // missing.
  const std::string good = ModelEnvelope("ok.txt", "hello");
  std::string badCrc = good;
  // Flipping a single bit of the last byte changes the stored checksum and leaves the name and the
  // file's bytes as they were.
  badCrc.back() = static_cast<char>(badCrc.back() ^ 0x40);
  std::string zeroName = good;
  // The length of the name follows the four bytes of the tag. A length of 0 is out of range, and a
  // text that merely begins with the tag fails the same check, because its next characters are
  // read as a length.
  zeroName[4] = '\0';
  const struct {
    const char* what;
    std::string message;
    const char* reason;
  } cases[] = {
      {"tag only (its padding read as a name's length)", "VKF1", "its name's length is not 1 to 255"},
      {"a text that starts like one", "VKF1 was the model's name", "its name's length is not 1 to 255"},
      {"cut in the bytes", good.substr(0, 18), "it ends before its file does"},
      {"checksum", badCrc, "its checksum does not match its bytes"},
      {"empty name", zeroName, "its name's length is not 1 to 255"},
      {"more after the checksum", good + "xyz", "more than padding follows its checksum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string carrier = Carrier("damaged.bmp", c.message);
    const std::string expected = "velkast-cli: " + carrier + ": damaged attachment: " + c.reason + "; nothing was written\n";
    // A file of the user's choosing, the stored name, standard output and --binary: the same
    // refusal has to come from all four. As `out` must stay empty, the envelope has to be checked
    // to its end before the first byte is printed.
    for (const Args& where : {Args{"-o", Path("out.bin")}, Args{"-O"}, Args{}, Args{"--binary"}}) {
      const RunResult r = InOut(Args{"extract", carrier} + where);
      EXPECT_EQ(r.exitCode, 2);
      EXPECT_EQ(r.err, expected);
      EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(fs::exists(Path("out.bin")));
    EXPECT_TRUE(OutNames().empty());
    // probe describes the damage in its JSON, with the same reason that extract gives, instead of
    // only failing.
    const RunResult probe = RunCli({"probe", "--json", carrier});
    EXPECT_NE(probe.out.find(std::string("\"attached\":{\"damaged\":\"") + c.reason + "\"}"), std::string::npos)
        << probe.out;
  }
}

// extract takes any message that starts with the tag for an attached file, so hide must not
// store one that is not a whole envelope: it could never be read back.
TEST_F(CliAttachTest, HideRefusesAMessageThatExtractWouldTakeForADamagedFile) {
  const std::string text = "VKF1 was the model's name";
  const std::string file = Given("notes.txt", text);
  // 18 of the 25 bytes of an envelope: it starts with the tag but does not hold the whole file.
  const std::string cut = Given("cut.bin", ModelEnvelope("ok.txt", "hello").substr(0, 18));
  const std::string carrier = Path("carrier.bmp");
  const std::string refusal = "the message starts with 'VKF1', the mark of an attached file, but is not one, so "
                              "extract could not give it back; hide the file with --attach\n";
  // Text and bytes, plain and sealed, are all refused. `source` is the file that the message names
  // first; it is empty in the second case, where the text arrives on standard input and there is
  // no file to name.
  const struct {
    Args args;
    std::string input;
    std::string source;
  } cases[] = {
      {{"-f", file}, "", file + ": "},
      {{}, text, ""},
      {{"-b", "-f", cut}, "", cut + ": "},
      {Args{"--seal", "-f", file} + Pass(), "", file + ": "},
      {Args{"--seal", "-b", "-f", cut} + Pass(), "", cut + ": "},
  };
  // All cases share one carrier path, so the check that it does not exist holds only as long as no
  // earlier case has written it. The hide that succeeds therefore has to come after the loop.
  for (const auto& c : cases) {
    const Args args = Args{"hide", cover_, carrier} + c.args;
    SCOPED_TRACE(args.back());
    const RunResult r = RunCli(args, c.input);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "velkast-cli: " + c.source + refusal);
    EXPECT_FALSE(fs::exists(carrier));
  }
  // A whole envelope given as bytes is an attached file and comes back as one.
  const RunResult whole = RunCli({"hide", cover_, carrier, "-b", "-f", Given("env.bin", ModelEnvelope("a.txt", "xy"))});
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_EQ(RunCli({"extract", carrier}).out, "xy");
}

TEST_F(CliAttachTest, ProbeTellsTheStoredNameAndSize) {
  const std::string name = "r\xC3\xA9sum\xC3\xA9 2027.pdf";
  const std::string attached = Carrier("attached.bmp", ModelEnvelope(name, FileBytes(300)));
  // The name holds an escape sequence that clears a terminal's screen and a double quote that
  // would end a JSON string early.
  const std::string hostile = Carrier("hostile.bmp", ModelEnvelope("\x1B[2Jx\"y", "ab"));
  const std::string text = Carrier("text.bmp", "a letter");
  const std::string sealed = Carrier("sealed.bmp", SealMessage(ModelEnvelope("s", "x"), sealtest::Passphrase(kPassphrase),
                                                                    std::nullopt, sealtest::kFast));
  const RunResult json = RunCli({"probe", "-j", attached, hostile, text, sealed});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const std::vector<std::string> lines = Lines(json.out);
  ASSERT_EQ(lines.size(), 4u);
  // The closing braces are part of the match, so the size ends at 300 and "attached" is the last
  // member of the object. The accented letters pass through as UTF-8.
  EXPECT_NE(lines[0].find(",\"attached\":{\"name\":\"" + name + "\",\"size\":300}}"), std::string::npos) << lines[0];
  // In JSON the escape character and the quote are escaped, so a program reading the line gets the
  // exact stored name back.
  EXPECT_NE(lines[1].find(",\"attached\":{\"name\":\"\\u001b[2Jx\\\"y\",\"size\":2}}"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(",\"attached\":null}"), std::string::npos) << lines[2];
  // probe was given no passphrase, so it can tell that the message is sealed but not that a file
  // is inside; "attached" is null, as for a plain text.
  EXPECT_NE(lines[3].find(",\"sealed\":true,"), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find(",\"attached\":null}"), std::string::npos) << lines[3];

  const RunResult plain = RunCli({"probe", attached, hostile, text});
  EXPECT_NE(plain.out.find("\n  attached:       'r\xC3\xA9sum\xC3\xA9 2027.pdf', 300 bytes\n"), std::string::npos)
      << plain.out;
  // For people the escape character becomes '?', while the quote stays as it is, because nothing
  // parses this form.
  EXPECT_NE(plain.out.find("\n  attached:       '?[2Jx\"y', 2 bytes\n"), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find('\x1B'), std::string::npos);
  // The text's own lines, after its name and up to the next file, tell of nothing attached.
  const std::size_t textAt = plain.out.find(text + ":\n");
  ASSERT_NE(textAt, std::string::npos);
  EXPECT_EQ(plain.out.find("attached", textAt), std::string::npos);
}

TEST_F(CliAttachTest, AtATerminalOneLineTellsWhatThePictureCarries) {
  RunSetup setup;
  // With standard output on a terminal, extract describes the file instead of printing its bytes,
  // and this still counts as success.
  setup.outputOnTerminal = true;
  const std::string carrier = Carrier("c.bmp", ModelEnvelope("letter \xC3\xA9.txt", FileBytes(26)));
  const RunResult r = RunCli({"extract", carrier}, setup);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, carrier + " carries the file 'letter \xC3\xA9.txt' (26 bytes); save it with -O under that name, or -o FILE\n");
  // This name has two faults: the '/' is the reason given for offering only -o, since -O would
  // refuse the name, and the escape character is shown as '?' so that it cannot reach the
  // terminal.
  const std::string hostile = Carrier("h.bmp", ModelEnvelope("../x\x1B", "ab"));
  EXPECT_EQ(RunCli({"extract", hostile}, setup).out,
            hostile + " carries the file '../x?' (2 bytes); save it with -o FILE (its stored name holds a '/')\n");
}

TEST_F(CliAttachTest, OptionsThatDoNotGoTogetherAreRefused) {
  const std::string file = Given("f.txt", "x");
  const std::string carrier = Carrier("c.bmp", ModelEnvelope("f.txt", "x"));
  // Wrong combinations of options exit with 2. The last case exits with 1: its options go
  // together, but the carrier holds ordinary text, which has no stored name to use.
  const struct {
    Args args;
    int exitCode;
    const char* error;
  } cases[] = {
      {{"hide", cover_, Path("o.bmp"), "-a", file, "-t", "hi"}, 2, "hide: --attach hides a file in place of a message; drop --text"},
      {{"hide", cover_, Path("o.bmp"), "-a", file, "-f", file}, 2, "hide: --attach hides a file in place of a message; drop --file"},
      {{"hide", cover_, Path("o.bmp"), "-a", file, "-b"}, 2, "hide: --attach keeps the file's bytes as they are; drop --binary"},
      {{"hide", cover_, Path("o.bmp"), "-a", "-"}, 2, "--attach takes a file with a name, not standard input"},
      {{"extract", carrier, "-O", "-o", Path("x")}, 2, "extract: give either --output or --stored-name (-O), not both"},
      {{"extract", carrier, "-O", "--sealed"}, 2, "extract: --sealed writes the block as stored; drop --stored-name (-O)"},
      {{"extract", carrier, "--force"}, 2, "extract: --force goes with --stored-name (-O)"},
      {{"extract", Carrier("t.bmp", "just text"), "-O"}, 1, "the message is not an attached file, so it has no name for -O"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const RunResult r = InOut(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    // These two checks cover both commands: a refused extract must leave nothing in the current
    // folder, and a refused hide must not have made its output picture.
    EXPECT_TRUE(OutNames().empty());
    EXPECT_FALSE(fs::exists(Path("o.bmp")));
  }
}

}  // namespace
}  // namespace velkast::clitest
