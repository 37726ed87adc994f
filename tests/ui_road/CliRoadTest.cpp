// The two halves of Velkast agree on text: a carrier that velkast-cli makes from UTF-8
// shows that text in the Hidden Message window, and text typed in the New Message window
// comes out of velkast-cli as the same UTF-8. A sealed message shows as its block, which
// the window's Save keeps for velkast-cli unseal.
#include "support/Control.h"
#include "ui_msg/MemoInput.h"
#include "ui_road/RoadTestUtil.h"

namespace velkast::test {
namespace {

TEST_F(RoadTest, CommandLineTextShowsInTheHiddenMessageWindow) {
  const QString cover = Write(QStringLiteral("cover.bmp"), Bmp24(40, 12, Plain));
  const struct {
    const char* utf8;
    std::string stored;  // Windows-1252, before the padding
  } cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC na\xC3\xAFve \xE2\x80\x94 Gr\xC3\xBC\xC3\x9F" "e", "caf\xE9 \x80 na\xEFve \x97 Gr\xFC\xDF" "e"},
      {"one\r\ntwo \xE2\x80\x9Cquoted\xE2\x80\x9D", "one\r\ntwo \x93quoted\x94"},
  };
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.utf8);
    const QString carrier = Path(QStringLiteral("cli%1.bmp").arg(++n));
    const CliRun hide = RunCli({QStringLiteral("hide"), cover, carrier, QStringLiteral("--text"), QString::fromUtf8(k.utf8)});
    ASSERT_EQ(hide.exitCode, 0) << hide.err;
    Open(carrier);
    ExpectState("Ea1 Ea2|E", "ExtractButton");
    QString shown;
    std::string bytes;
    ExtractWith([&] {
      shown = OldMsg->Memo1->toPlainText();
      bytes = OldMsg->Memo1->Text();
      QTest::mouseClick(test::Control<QPushButton>(OldMsg, "CloseButton"), Qt::LeftButton);
    });
    // The window shows a line break where the text has CR LF, and keeps the padding.
    const std::size_t padding = (3 - k.stored.size() % 3) % 3;
    EXPECT_EQ(bytes, k.stored + std::string(padding, ' '));
    EXPECT_EQ(shown, QString::fromUtf8(k.utf8).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) +
                         QString(static_cast<qsizetype>(padding), u' '));
  }
}

TEST_F(RoadTest, TextTypedInTheNewMessageWindowComesOutOfTheCommandLine) {
  const QString cover = Write(QStringLiteral("cover.bmp"), Bmp24(40, 12, Plain));
  const struct {
    QString typed;  // '\n' is the Enter key
    int beeps;      // one for each character a message cannot store
    const char* utf8;  // padding included
  } cases[] = {
      {QStringLiteral("caf\u00E9 \u20AC5\nna\u00EFve \u2014 Gr\u00FC\u00DFe"), 0,
       "caf\xC3\xA9 \xE2\x82\xAC" "5\r\nna\xC3\xAFve \xE2\x80\x94 Gr\xC3\xBC\xC3\x9F" "e  "},
      {QStringLiteral("Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105 ja\u017A\u0144 \u2192 ok"), 9,
       "Za\xC3\xB3 gl ja  ok  "},
  };
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.typed.toStdString());
    const QString carrier = Path(QStringLiteral("typed%1.bmp").arg(++n));
    BeepCounter beeps;
    OpenCover(cover);
    HideWith([&] { TypeKeys(k.typed); });
    EXPECT_EQ(beeps.count, k.beeps);
    SaveAs(ModalDriver::ChooseFile(carrier));
    const CliRun extract = RunCli({QStringLiteral("extract"), carrier});
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_EQ(extract.out, k.utf8);
    EXPECT_EQ(extract.err, "");
  }
}

TEST_F(RoadTest, SealedBlockSavedByTheHiddenMessageWindowOpensWithUnseal) {
  const QString passphrase = Write(QStringLiteral("pass.txt"), "velvet quarry 9 lantern\n");
  QFile::setPermissions(passphrase, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const QString carrier = Path(QStringLiteral("sealed.bmp"));
  const char* message = "caf\xC3\xA9 \xE2\x98\x95 \xCE\xA9\r\nsecond line";
  const CliRun hide = SealWithCli(message, carrier, passphrase);
  ASSERT_EQ(hide.exitCode, 0) << hide.err;
  Open(carrier);
  ExpectState("Ea1 Ea2|E", "ExtractButton");
  const QString saved = Path(QStringLiteral("block.txt"));
  // Cancel in the passphrase window shows the block as the text it is; Save writes it
  // with its CR LF line breaks and the carrier's padding.
  driver.Then(OpenPassphraseWindow(), ModalDriver::Reject());
  ExtractAndSaveText(saved);
  const std::string text = ReadAll(saved);
  EXPECT_EQ(text.rfind("-----BEGIN VELKAST SEALED MESSAGE-----\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("\r\n-----END VELKAST SEALED MESSAGE-----"), std::string::npos) << text;
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    ASSERT_EQ(text[at - 1], '\r') << "a bare line feed at byte " << at;
  }
  const CliRun unseal = RunCli({QStringLiteral("unseal"), saved, QStringLiteral("--passphrase-file"), passphrase});
  EXPECT_EQ(unseal.exitCode, 0) << unseal.err;
  EXPECT_EQ(unseal.out, message);
  EXPECT_EQ(unseal.err, "");
}

}  // namespace
}  // namespace velkast::test
