// Sealed messages on the road between the windows and the command line: a message sealed
// in the windows opens with velkast-cli and holds the padded block it writes; one sealed
// by velkast-cli opens in the windows, whose Save writes its UTF-8 exactly.
#include <QByteArray>
#include <QLabel>
#include <bit>

#include "platform/seal/SealedBlock.h"
#include "support/Control.h"
#include "ui/SealedMessages.h"
#include "ui/VelkastPassphrase.h"
#include "ui_road/RoadTestUtil.h"

namespace velkast::test {
namespace {

constexpr int kW = 60;
constexpr int kH = 40;

// Padmé as the block's padding is defined: E = floor(log2 L), S = floor(log2 E) + 1,
// L rounded up with its lowest E - S bits cleared.
std::size_t Padme(std::size_t L) {
  const int E = static_cast<int>(std::bit_width(L)) - 1;
  const int S = static_cast<int>(std::bit_width(static_cast<std::size_t>(E)));
  const std::size_t mask = (std::size_t{1} << std::max(0, E - S)) - 1;
  return (L + mask) & ~mask;
}

// The blob of a stored block, read from its text alone: the base64 between the BEGIN and
// END lines.
QByteArray BlobOf(const std::string& stored) {
  const std::string begin = "-----BEGIN VELKAST SEALED MESSAGE-----\r\n";
  const std::size_t from = stored.find(begin);
  const std::size_t to = stored.find("-----END VELKAST SEALED MESSAGE-----");
  if (from != 0 || to == std::string::npos) return {};
  QByteArray base64 = QByteArray::fromStdString(stored.substr(begin.size(), to - begin.size()));
  base64.replace("\r\n", "");
  return QByteArray::fromBase64(base64);
}

std::uint32_t U32(const QByteArray& b, int at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

class SealRoadTest : public RoadTest {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    // The least derivation limits: a seal in milliseconds; the blob records them.
    NewSealParameters = kLeastParameters;
    passphraseFile = Write(QStringLiteral("pass.txt"), "correct horse battery\n");
  }
  void TearDown() override {
    NewSealParameters = kSealParameters;
    RoadTest::TearDown();
  }

  // Keys in the window that has the focus.
  static void Keys(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
  static void Key(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

  QString passphraseFile;
};

TEST_F(SealRoadTest, SealedInTheWindowsOpensWithTheCompanion) {
  const QString cover = Write(QStringLiteral("cover.bmp"), Bmp24(kW, kH, Plain));
  const QString carrier = Path(QStringLiteral("sealed.bmp"));
  const QString typed = QStringLiteral("\u03A9 caf\u00E9 \u2615\nzweite Zeile");
  const std::string utf8 = "\xCE\xA9 caf\xC3\xA9 \xE2\x98\x95\r\nzweite Zeile";
  OpenCover(cover);
  HideWith([&] {
    // Tab past OK and Cancel to the box, tick it with the space bar, back to the text.
    for (int i = 0; i < 3; ++i) Key(Qt::Key_Tab);
    Key(Qt::Key_Space);
    Key(Qt::Key_Tab);
    EXPECT_EQ(NewMsg->Edit1->text(), QString::number(*SealedMessageLimit(MaxMessageLength)));
    TypeKeys(typed);
    EXPECT_EQ(Edit2(), std::to_string(utf8.size()));
    driver.Then(SealPassphraseWindow(), [](QWidget* w) {
      EXPECT_TRUE(QTest::qWaitForWindowActive(w));
      GrabIfAsked(w, "Passphrase");
      Keys(QStringLiteral("correct horse battery"));
      Key(Qt::Key_Tab);
      Keys(QStringLiteral("correct horse battery"));
      Key(Qt::Key_Return);
    });
  });
  ExpectState("Sa1 Sa2 Sa3 Sa4|HS", "SaveButton");
  SaveAs(ModalDriver::ChooseFile(carrier));

  const CliRun opened = RunCli({QStringLiteral("extract"), carrier, QStringLiteral("--passphrase-file"), passphraseFile});
  ASSERT_EQ(opened.exitCode, 0) << opened.err;
  EXPECT_EQ(opened.out, utf8);

  // The block as stored: VKS2 with the limits sealed with, padded to max(256, Padmé(n + 1)).
  const CliRun stored = RunCli({QStringLiteral("extract"), QStringLiteral("--sealed"), carrier});
  ASSERT_EQ(stored.exitCode, 0) << stored.err;
  const QByteArray blob = BlobOf(stored.out);
  ASSERT_GE(blob.size(), 52) << stored.out;
  EXPECT_EQ(blob.left(4), "VKS2");
  EXPECT_EQ(U32(blob, 4), kLeastParameters.opslimit);
  EXPECT_EQ(U32(blob, 8), kLeastParameters.memlimitKiB);
  EXPECT_EQ(static_cast<std::size_t>(blob.size()), 52 + std::max<std::size_t>(256, Padme(utf8.size() + 1)) + 16);
}

TEST_F(SealRoadTest, SealedByTheCompanionOpensInTheWindowsAndSavesItsUtf8) {
  const QString carrier = Path(QStringLiteral("sealed.bmp"));
  const std::string message = "\xF0\x9F\x94\x91 Schl\xC3\xBCssel \xE2\x82\xAC\r\nline two\r\n";
  const CliRun hide = SealWithCli(message, carrier, passphraseFile);
  ASSERT_EQ(hide.exitCode, 0) << hide.err;
  Open(carrier);
  ExpectState("Ea1 Ea2|E", "ExtractButton");

  driver.Then(OpenPassphraseWindow(), [](QWidget* w) {
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    // A wrong passphrase keeps the window open and says so beneath the field.
    Keys(QStringLiteral("correct horse"));
    Key(Qt::Key_Return);
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(Control<QLabel>(w, "Label4")->text(), QString::fromLatin1(kWrongPassphrase));
    Keys(QStringLiteral("correct horse battery"));
    Key(Qt::Key_Return);
  });
  const QString saved = Path(QStringLiteral("opened.txt"));
  QString shown;
  ExtractWith(
      [&] {
        shown = OldMsg->Memo1->toPlainText();
        EXPECT_TRUE(OldMsg->Memo1->IsSecret());
        QTest::mouseClick(Control<QPushButton>(OldMsg, "SaveButton"), Qt::LeftButton);
      },
      {{SaveTextDialog(), ModalDriver::ChooseFile(saved)}});
  EXPECT_EQ(shown, QString::fromUtf8(message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  EXPECT_EQ(ReadAll(saved), message);
  ExpectState("Eb1 Eb2|H", "OpenButton");
  // The window keeps nothing of the message, and the next plain message shows as before.
  EXPECT_EQ(OldMsg->Memo1->Text(), "");
  EXPECT_EQ(OldMsg->Memo1->Encoding(), TMemo::TEncoding::Cp1252);
  EXPECT_FALSE(OldMsg->Memo1->IsSecret());
}

// Bytes sealed as they are (--binary) may hold a zero byte: the window shows the text up
// to it, as for any message, and Save writes every byte the seal held.
TEST_F(SealRoadTest, AnOpenedMessageIsSavedWholeThoughItShowsUpToAZeroByte) {
  const QString carrier = Path(QStringLiteral("sealed.bmp"));
  const std::string message("shown\0kept \xFF\r\n", 14);
  const CliRun hide = SealWithCli(message, carrier, passphraseFile, {QStringLiteral("--binary")});
  ASSERT_EQ(hide.exitCode, 0) << hide.err;
  Open(carrier);
  driver.Then(OpenPassphraseWindow(), [](QWidget* w) {
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    Keys(QStringLiteral("correct horse battery"));
    Key(Qt::Key_Return);
  });
  const QString saved = Path(QStringLiteral("opened.bin"));
  QString shown;
  ExtractWith(
      [&] {
        shown = OldMsg->Memo1->toPlainText();
        QTest::mouseClick(Control<QPushButton>(OldMsg, "SaveButton"), Qt::LeftButton);
      },
      {{SaveTextDialog(), ModalDriver::ChooseFile(saved)}});
  EXPECT_EQ(shown, QStringLiteral("shown"));
  EXPECT_EQ(ReadAll(saved), message);
}

TEST_F(SealRoadTest, ADamagedBlockIsShownAsStoredWithTheReason) {
  // Typed unsealed: a BEGIN line with something that is not a block after it.
  const QString cover = Write(QStringLiteral("cover.bmp"), Bmp24(kW, kH, Plain));
  const QString carrier = Path(QStringLiteral("damaged.bmp"));
  const QString typed = QStringLiteral("-----BEGIN VELKAST SEALED MESSAGE-----\nnot base64 at all\n");
  OpenCover(cover);
  HideWith([&] { TypeKeys(typed); });
  SaveAs(ModalDriver::ChooseFile(carrier));
  Open(carrier);
  driver.boxes.clear();
  driver.Then(InformationBox(), ModalDriver::PressOk());
  std::string bytes;
  ExtractWith([&] {
    bytes = OldMsg->Memo1->Text();
    QTest::mouseClick(Control<QPushButton>(OldMsg, "CloseButton"), Qt::LeftButton);
  });
  ASSERT_EQ(driver.boxes.size(), 1u);
  EXPECT_EQ(driver.boxes[0].text, "The sealed message cannot be opened; it is shown as stored.");
  EXPECT_FALSE(driver.boxes[0].detail.isEmpty());
  EXPECT_EQ(bytes.rfind("-----BEGIN VELKAST SEALED MESSAGE-----\r\nnot base64 at all\r\n", 0), 0u);
}

}  // namespace
}  // namespace velkast::test
