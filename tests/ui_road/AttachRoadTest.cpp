// Files hidden and saved through the windows: File > Hide a File, the "Hide a File"
// window, Save Bitmap, and the Hidden Message window's Save of a file a picture carries.
// Each stored message is checked against the envelope the model writes; damaged ones and
// hostile names come from tables. The command line reads what the windows wrote, and the
// windows what it wrote.
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>

#include "codec/Carrier.h"
#include "platform/qt/TCheckBox.h"
#include "platform/seal/Seal.h"
#include "platform/seal/SealedBlock.h"
#include "seal/SealTestUtil.h"
#include "support/Control.h"
#include "ui/SealedMessages.h"
#include "support/EnvelopeModel.h"
#include "ui/VelkastHideFile.h"
#include "ui_road/RoadTestUtil.h"

namespace velkast::test {
namespace {

// The message a saved carrier stores, padding included.
std::string StoredIn(const QString& path) {
  // The length comes from the picture's own header, so the bytes read are those the saved file
  // claims to store.
  const TBitmap bitmap = LoadBitmap(path);
  return ExtractPayload(bitmap, bitmap.Width(), bitmap.Height(), ReadLengthHeader(bitmap));
}

class AttachRoadTest : public RoadTest {
 protected:
  // The file `name` holding `bytes`, in a folder of its own.
  QString Given(const QString& name, const std::string& bytes) {
    // The folders are given1, given2 and so on, so the same name can be used twice in a test, and
    // a source never lies where a saved copy is expected.
    const QString folder = Path(QStringLiteral("given%1").arg(++given_));
    QDir().mkpath(folder);
    QFile f(folder + QLatin1Char('/') + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    // The file is closed as the function returns, which writes out what is still buffered before
    // the caller uses the path.
    return f.fileName();
  }

  // File > Hide a File with `path`; the "Hide a File" window gets `inWindow`, which must
  // close it, and any further windows `later`.
  void HideFile(const QString& path, std::function<void(THideFile*)> inWindow, std::vector<ModalDriver::Reply> later = {}) {
    // The replies are queued in the order the windows appear, and all before the trigger, since
    // the windows are shown and answered while it runs.
    driver.Then(FileToHideDialog(), ModalDriver::ChooseFile(path));
    // A null `inWindow` queues no reply for this window: the caller expects the file to be refused
    // before the window is shown.
    if (inWindow) {
      driver.Then(HideFileWindow(), [inWindow](QWidget* w) {
        // Key presses and focus checks depend on the window being active, so `inWindow` runs only
        // after the wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        GrabIfAsked(w, "HideFile");
        inWindow(static_cast<THideFile*>(w));
      });
    }
    for (auto& [window, action] : later) driver.Then(window, std::move(action));
    // Emptied just before the trigger, so that steps from opening the cover do not mix with those
    // of this run.
    steps.clear();
    Form1->HideAFile1->trigger();
  }

  int given_ = 0;
};

TEST_F(AttachRoadTest, HideAFileIsThereWheneverHideNewMessageIs) {
  const QString cover = Write(QStringLiteral("cover.bmp"), Bmp24(40, 30, Plain));
  const QString carrier = Write(QStringLiteral("carrier.bmp"), CarrierFile(40, 30, Plain, "abc"));
  // The entry must come directly after OpenBitmap1 in the menu.
  EXPECT_EQ(Form1->File1->actions().indexOf(Form1->HideAFile1), Form1->File1->actions().indexOf(Form1->OpenBitmap1) + 1);
  EXPECT_EQ(Form1->HideAFile1->text(), QStringLiteral("Hide a &File\u2026"));
  // Nothing has been opened yet, so there is no picture to hide a file in.
  EXPECT_FALSE(Form1->HideAFile1->isEnabled());
  OpenCover(cover);
  EXPECT_TRUE(Form1->HideAFile1->isEnabled());
  Open(carrier);
  // A picture that already carries a message turns the entry off, and it comes back once that
  // message has been extracted.
  EXPECT_FALSE(Form1->HideAFile1->isEnabled());
  ExtractWith([] { QTest::mouseClick(Control<QPushButton>(OldMsg, "CloseButton"), Qt::LeftButton); });
  EXPECT_TRUE(Form1->HideAFile1->isEnabled());
}

TEST_F(AttachRoadTest, FilesOfEverySmallSizeAndTheLargestAreStoredAsTheirEnvelopes) {
  const QString cover = Write(QStringLiteral("cover.bmp"), Bmp24(40, 30, Plain));
  const std::size_t capacity = static_cast<std::size_t>(ComputeMaxMessageLength(40, 30));
  int saved = 0;
  const QString names[] = {QStringLiteral("a.bin"), QStringLiteral("two words.txt"), QStringLiteral("\u00E9t\u00E9 \u0416urnal.pdf")};
  for (const QString& name : names) {
    const std::string utf8 = name.toStdString();
    // The envelope takes 14 bytes besides the name and the file. The name counts in UTF-8 bytes:
    // the third one has 14 characters but 17 bytes, so its largest file is capacity - 31.
    const std::size_t largest = capacity - 14 - utf8.size();
    // Sizes 0 to 4 lengthen the envelope one byte at a time, so whatever padding follows is
    // checked at neighbouring lengths; `largest` brings the envelope to exactly the capacity.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}, largest}) {
      SCOPED_TRACE(utf8 + ", " + std::to_string(size) + " bytes");
      const std::string bytes = FileBytes(size);
      OpenCover(cover);
      HideFile(Given(name, bytes), [&](THideFile* w) {
        EXPECT_EQ(Control<QLabel>(w, "Label2")->text(), name);
        EXPECT_EQ(Control<QLabel>(w, "Label4")->text(), ByteCount(size));
        // The limit depends on the name, not on the chosen file, so the label must give the same
        // number in all six rounds for a name.
        EXPECT_NE(Control<QLabel>(w, "Label5")->text().indexOf(ByteCount(largest)), -1) << Control<QLabel>(w, "Label5")->text().toStdString();
        EXPECT_EQ(w->focusWidget(), Control<QPushButton>(w, "OKButton"));
        QTest::keyClick(w, Qt::Key_Return);  // OK is the default button
      });
      // OK leads where the new-message window's OK leads.
      ExpectState("Sa1 Sa2 Sa3 Sa4|HS", "SaveButton");
      // Three names with six sizes each make 18 carriers, every one under a new name, so no save
      // meets an existing file.
      const QString carrier = Path(QStringLiteral("carrier%1.bmp").arg(++saved));
      SaveAs(ModalDriver::ChooseFile(carrier));
      // The whole stored message is compared, padding included, so a wrong byte after the envelope
      // would fail as well.
      EXPECT_EQ(StoredIn(carrier), ModelPadded(test::ModelEnvelope(utf8, bytes)));
    }
  }
}

TEST_F(AttachRoadTest, TheHideAFileWindowWorksFromTheKeyboardAndTellsScreenReaders) {
  const QString cover = Write(QStringLiteral("cover.bmp"), Bmp24(60, 40, Plain));
  OpenCover(cover);
  HideFile(Given(QStringLiteral("notes.txt"), "abc"), [](THideFile* w) {
    auto* ok = Control<QPushButton>(w, "OKButton");
    auto* cancel = Control<QPushButton>(w, "CancelButton");
    auto* box = Control<TCheckBox>(w, "CheckBox1");
    // Tab goes OK, Cancel, the box, and round again.
    std::vector<QWidget*> tour;
    // Four stops for three controls: the fourth must be OK again, which shows that Tab goes round.
    // The focus is noted before each Tab, so the first entry is where the window started.
    for (int i = 0; i < 4; ++i) {
      tour.push_back(QApplication::focusWidget());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(tour, (std::vector<QWidget*>{ok, cancel, box, ok}));
    // The two labels show only the bare name and the bare size, so their accessible names have to
    // say which is which.
    EXPECT_EQ(Control<QLabel>(w, "Label2")->accessibleName(), QStringLiteral("File"));
    EXPECT_EQ(Control<QLabel>(w, "Label4")->accessibleName(), QStringLiteral("Size"));
    EXPECT_EQ(box->accessibleName(), QStringLiteral("Seal with a passphrase"));
    EXPECT_EQ(box->text(), QStringLiteral("&Seal with a passphrase"));
    // Alt+S ticks the box, Escape closes the window as Cancel does.
    QTest::keyClick(w, Qt::Key_S, Qt::AltModifier);
    // The tick may come only after the event loop has run, so the test waits for it before
    // looking.
    EXPECT_TRUE(QTest::qWaitFor([box] { return box->isChecked(); }));
    QTest::keyClick(w, Qt::Key_Escape);
  });
  // The box was ticked when Escape came, yet no reply for a passphrase window is queued and the
  // state is as before: Cancel outweighs the tick.
  ExpectState("|H", "HideButton");
}

TEST_F(AttachRoadTest, CancelOrAFileTooLargeLeavesNothingToSave) {
  const QString cover = Write(QStringLiteral("cover.bmp"), Bmp24(40, 30, Plain));
  // The 7 is the length of "bad.bin" and of "big.bin", so one limit serves for both files.
  const std::size_t largest = static_cast<std::size_t>(ComputeMaxMessageLength(40, 30)) - 14 - 7;
  OpenCover(cover);
  HideFile(Given(QStringLiteral("bad.bin"), "x"), [](THideFile* w) { QTest::keyClick(w, Qt::Key_Escape); });
  ExpectState("|H", "HideButton");
  // One byte over the limit. The warning takes the place of the "Hide a File" window, hence the
  // null.
  HideFile(Given(QStringLiteral("big.bin"), FileBytes(largest + 1)), nullptr, {{WarningBox(), ModalDriver::PressOk()}});
  ExpectState("|H", "HideButton");
  ASSERT_FALSE(driver.boxes.empty());
  EXPECT_EQ(driver.boxes.back().text.toStdString(), "The file is " + std::to_string(largest + 1) +
                                                       " bytes; this picture holds a file of at most " +
                                                       std::to_string(largest) + " bytes under its name.");
  // The dialog cancelled: nothing changes, not even the cues.
  driver.Then(FileToHideDialog(), ModalDriver::CancelFileDialog());
  // Triggered directly, because HideFile would empty `steps` first and hide whether the cancelled
  // dialog had added any.
  Form1->HideAFile1->trigger();
  ExpectState("|H", "HideButton");
}

TEST_F(AttachRoadTest, FilesAndNamesThatCannotBeHiddenAreRefused) {
  const QString cover = Write(QStringLiteral("cover.bmp"), Bmp24(40, 30, Plain));
  const QString fifo = Path(QStringLiteral("fifo"));
  // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does
  // here, so a program that simply opened the path would hang the test.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const struct {
    QString path;
    ModalDriver::Window box;
    const char* text;
  } cases[] = {
      {fifo, ErrorBox(), "Cannot Open File: "},
      {Given(QStringLiteral("tab\there"), "x"), WarningBox(), "The name of this file cannot be kept with it: it holds a control character."},
  };
  OpenCover(cover);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Both cases are refused before the "Hide a File" window, so only the message box has a reply.
    HideFile(c.path, nullptr, {{c.box, ModalDriver::PressOk()}});
    ASSERT_FALSE(driver.boxes.empty());
    // Just the beginning is compared, since the first message goes on after its colon.
    EXPECT_TRUE(driver.boxes.back().text.startsWith(QString::fromUtf8(c.text))) << driver.boxes.back().text.toStdString();
    ExpectState("|H", "HideButton");
  }
}

TEST_F(AttachRoadTest, TheHiddenMessageWindowSavesACarriedFileUnderItsName) {
  const QString name = QStringLiteral("r\u00E9sum\u00E9 2027.pdf");
  // The length 3 is needed because a plain C string would end at the NUL. With these bytes the
  // file has 303, and a save that stopped at a NUL or changed line ends would show.
  const std::string bytes = FileBytes(300) + std::string("\0\r\n", 3);
  const QString carrier = Write(QStringLiteral("carrier.bmp"), CarrierFile(60, 40, Plain, ModelPadded(test::ModelEnvelope(name.toStdString(), bytes))));
  Open(carrier);
  QString proposedName;
  QString proposedFolder;
  ExtractWith([&] {
    EXPECT_TRUE(OldMsg->Memo1->isHidden());
    EXPECT_TRUE(Control<QLabel>(OldMsg, "Label1")->isVisible());
    EXPECT_EQ(Control<QLabel>(OldMsg, "Label1")->text(), QStringLiteral("This picture carries the file %1 (303 bytes).").arg(name));
    // Save has the focus from the start, so Return alone leads to the save dialog.
    EXPECT_EQ(OldMsg->focusWidget(), Control<QPushButton>(OldMsg, "SaveButton"));
    QTest::keyClick(OldMsg, Qt::Key_Return);
  }, {{SaveFileDialog(), [&](QWidget* w) {
         auto* d = static_cast<QFileDialog*>(w);
         proposedFolder = d->directory().absolutePath();
         // "fileNameEdit" is the object name of the name field in Qt's own file dialog, so the
         // lookup needs that dialog and not a native one.
         proposedName = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
         // QFileDialog makes accept protected, while in QDialog it is public, so the call goes
         // through the base class.
         static_cast<QDialog*>(d)->accept();
       }}});
  EXPECT_EQ(proposedName, name);
  EXPECT_EQ(proposedFolder, QFileInfo(carrier).absolutePath());
  // The dialog was accepted unchanged, so the file lies beside the carrier under the proposed
  // name.
  EXPECT_EQ(ReadAll(Path(name)), bytes);
  // The window shows a text again at its next showing.
  const QString text = Write(QStringLiteral("text.bmp"), CarrierFile(60, 40, Plain, "abc"));
  Open(text);
  // The same window has just shown a file, so the label must be hidden again and the text must
  // stand in the memo.
  ExtractWith([] {
    EXPECT_TRUE(Control<QLabel>(OldMsg, "Label1")->isHidden());
    EXPECT_EQ(OldMsg->Memo1->Text(), "abc");
    QTest::mouseClick(Control<QPushButton>(OldMsg, "CloseButton"), Qt::LeftButton);
  });
}

TEST_F(AttachRoadTest, AHostileStoredNameIsShownHarmlesslyAndNotProposed) {
  // The name combines a step to the parent folder, a terminal escape sequence and HTML tags.
  const std::string name = "../\x1B[2Jx<b>y</b>";
  const QString carrier = Write(QStringLiteral("carrier.bmp"), CarrierFile(60, 40, Plain, ModelPadded(test::ModelEnvelope(name, "ab"))));
  Open(carrier);
  // Starts as a text the dialog would not give, so the empty string at the end shows that the
  // dialog ran and proposed no name.
  QString proposedName = QStringLiteral("unset");
  ExtractWith([&] {
    // Only the escape character is replaced, by U+FFFD; the rest of the name is shown as it is
    // stored.
    EXPECT_EQ(Control<QLabel>(OldMsg, "Label1")->text(), QStringLiteral("This picture carries the file ../\uFFFD[2Jx<b>y</b> (2 bytes)."));
    // With plain text the label shows the tags as characters; as rich text it would set the "y" in
    // bold.
    EXPECT_EQ(Control<QLabel>(OldMsg, "Label1")->textFormat(), Qt::PlainText);
    QTest::mouseClick(Control<QPushButton>(OldMsg, "SaveButton"), Qt::LeftButton);
  }, {{SaveFileDialog(), [&](QWidget* w) {
         proposedName = w->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
         // ChooseFile returns a reply, which is called here at once with the open dialog, after
         // its proposal has been noted.
         ModalDriver::ChooseFile(Path(QStringLiteral("chosen.bin")))(w);
       }}});
  EXPECT_EQ(proposedName, QString());
  EXPECT_EQ(ReadAll(Path(QStringLiteral("chosen.bin"))), "ab");
}

TEST_F(AttachRoadTest, ADamagedFileIsRefusedWithItsDamage) {
  std::string damaged = test::ModelEnvelope("ok.txt", "hello");
  // One byte is changed after the envelope was made, and its length stays the same, so it is the
  // checksum that gives the damage away.
  damaged[8] = 'X';
  const QString carrier = Write(QStringLiteral("carrier.bmp"), CarrierFile(60, 40, Plain, ModelPadded(damaged)));
  Open(carrier);
  // The error box comes in place of the Hidden Message window, so the button is clicked directly
  // and only the box gets a reply.
  driver.Then(ErrorBox(), ModalDriver::PressOk());
  steps.clear();
  Form1->ExtractButton->click();
  ASSERT_FALSE(driver.boxes.empty());
  EXPECT_EQ(driver.boxes.back().text, QStringLiteral("The file this picture carries is damaged, so it cannot be saved."));
  EXPECT_EQ(driver.boxes.back().detail, QStringLiteral("The damage: its checksum does not match its bytes."));
  ExpectState("Eb1 Eb2|H", "OpenButton");
}

// Keys typed into the window with the focus: the passphrase, then the same again.
void TypePassphraseTwice(QWidget* window, const QString& passphrase) {
  EXPECT_TRUE(QTest::qWaitForWindowActive(window));
  QTest::keyClicks(QApplication::focusWidget(), passphrase);
  // Tab moves from the first field to the second. Return then works as OK, provided the two
  // entries agree.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QTest::keyClicks(QApplication::focusWidget(), passphrase);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// The envelope goes into the sealed block whole, so the name and size can be read only after
// opening it. The test opens the block once through the library and once through the windows.
TEST_F(AttachRoadTest, ASealedFileKeepsNameAndSizeInsideItsBlock) {
  // Sealed at libsodium's least limits, which the block records; put back however the test ends.
  struct FastSealing {
    // The initialiser runs before the constructor body, so `before` holds the old limits when the
    // fast ones are set. The destructor puts them back even when an ASSERT leaves the test early.
    SealParameters before = NewSealParameters;
    FastSealing() { NewSealParameters = sealtest::kFast; }
    ~FastSealing() { NewSealParameters = before; }
  } fast;
  const QString cover = Write(QStringLiteral("cover.bmp"), Bmp24(60, 40, Plain));
  const QString name = QStringLiteral("\u00E9t\u00E9 plan.txt");
  const std::string utf8 = name.toStdString();
  // The sealed limit is lower than the plain one, because the block needs room of its own. The
  // name takes 14 bytes in UTF-8 for its 12 characters, so the largest file is that limit less 28.
  const std::size_t sealedLargest = static_cast<std::size_t>(*SealedMessageLimit(ComputeMaxMessageLength(60, 40))) - 14 - utf8.size();
  const std::string bytes = FileBytes(sealedLargest);
  const QString passphrase = QStringLiteral("correct horse battery");
  OpenCover(cover);
  HideFile(Given(name, bytes), [&](THideFile* w) {
    auto* box = Control<TCheckBox>(w, "CheckBox1");
    EXPECT_FALSE(box->isChecked());
    // The click lands near the top left corner. The default is the centre, which on a wide check
    // box can fall beyond the text, where a click has no effect.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_TRUE(box->isChecked());
    // Ticking the box must change the limit shown to the smaller sealed one, and the file is
    // exactly that large.
    EXPECT_EQ(Control<QLabel>(w, "Label5")->text(),
              QStringLiteral("Sealed, this picture holds a file of at most %1 under this name.").arg(ByteCount(sealedLargest)));
    // The mouse click may have moved the focus to the box, so it is set on OK before Return is
    // pressed.
    Control<QPushButton>(w, "OKButton")->setFocus();
    QTest::keyClick(w, Qt::Key_Return);
  }, {{SealPassphraseWindow(), [&](QWidget* w) { TypePassphraseTwice(w, passphrase); }}});
  ExpectState("Sa1 Sa2 Sa3 Sa4|HS", "SaveButton");
  const QString carrier = Path(QStringLiteral("sealed.bmp"));
  SaveAs(ModalDriver::ChooseFile(carrier));
  // The block holds the model's envelope; nothing of the name shows outside it.
  const std::string stored = StoredIn(carrier);
  // Only the name's absence from the raw message is tested here; what the block holds is checked
  // after opening.
  EXPECT_EQ(stored.find(utf8), std::string::npos);
  const std::optional<Secret> opened =
      OpenSealedBlob(SealedBlob(UnwrapSealedBlock(stored)), sealtest::Passphrase(passphrase.toStdString()));
  ASSERT_TRUE(opened);
  // Compared with the bare envelope, not with ModelPadded: inside the block there is no padding.
  EXPECT_EQ(opened->View(), test::ModelEnvelope(utf8, bytes));
  // Opened again in the windows, and saved under its name.
  Open(carrier);
  // Queued before ExtractWith, because the passphrase is asked for before the Hidden Message
  // window can show anything.
  driver.Then(OpenPassphraseWindow(), [&](QWidget* w) {
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClicks(QApplication::focusWidget(), passphrase);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  ExtractWith([&] {
    EXPECT_EQ(Control<QLabel>(OldMsg, "Label1")->text(),
              QStringLiteral("This picture carries the file %1 (%2 bytes).").arg(name).arg(sealedLargest));
    QTest::keyClick(OldMsg, Qt::Key_Return);
  }, {{SaveFileDialog(), ModalDriver::Accept()}});
  EXPECT_EQ(ReadAll(Path(name)), bytes);
}

TEST_F(AttachRoadTest, AFileTooLargeToSealLeavesTheBoxUnticked) {
  const QString cover = Write(QStringLiteral("cover.bmp"), Bmp24(60, 40, Plain));
  // The 5 is the length of "b.bin". The file is made one byte larger than this limit, yet it still
  // fits unsealed, so the window opens and only the tick is refused.
  const std::size_t sealedLargest = static_cast<std::size_t>(*SealedMessageLimit(ComputeMaxMessageLength(60, 40))) - 14 - 5;
  OpenCover(cover);
  HideFile(Given(QStringLiteral("b.bin"), FileBytes(sealedLargest + 1)), [&](THideFile* w) {
    auto* box = Control<TCheckBox>(w, "CheckBox1");
    // The box appears while the click is being handled, so its reply has to be queued first, from
    // inside the window's own reply.
    driver.Then(InformationBox(), ModalDriver::PressOk());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 6));
    // The refused tick is taken back, so the file could still be hidden unsealed.
    EXPECT_FALSE(box->isChecked());
    QTest::keyClick(w, Qt::Key_Escape);
  });
  ASSERT_FALSE(driver.boxes.empty());
  EXPECT_EQ(driver.boxes.back().text.toStdString(), "The file is " + std::to_string(sealedLargest + 1) +
                                                       " bytes; sealed, this picture holds a file of at most " +
                                                       std::to_string(sealedLargest) + " bytes under its name.");
  ExpectState("|H", "HideButton");
}

TEST_F(AttachRoadTest, TheCommandLineAndTheWindowsReadEachOthersFiles) {
  const QString cover = Write(QStringLiteral("cover.bmp"), Bmp24(60, 40, Plain));
  const QString name = QStringLiteral("\u00E9t\u00E9 notes.txt");
  const std::string bytes = FileBytes(500);
  // Hidden by the windows, written out by the command line under its name.
  OpenCover(cover);
  HideFile(Given(name, bytes), [](THideFile* w) { QTest::keyClick(w, Qt::Key_Return); });
  const QString carrier = Path(QStringLiteral("windows.bmp"));
  SaveAs(ModalDriver::ChooseFile(carrier));
  const QString out = Path(QStringLiteral("out"));
  QDir().mkpath(out);
  // The command runs with `out` as its second argument, and the file is then looked for there,
  // under the name stored in the carrier.
  const CliRun extract = RunCli({QStringLiteral("extract"), QStringLiteral("-O"), carrier}, out);
  ASSERT_EQ(extract.exitCode, 0) << extract.err;
  EXPECT_EQ(ReadAll(out + QLatin1Char('/') + name), bytes);
  // Hidden by the command line, saved from the Hidden Message window.
  const QString cliCarrier = Path(QStringLiteral("cli.bmp"));
  // The source lies in a folder of its own, so the scan.bin read at the end can only be the copy
  // saved from the window.
  const CliRun hide = RunCli({QStringLiteral("hide"), cover, cliCarrier, QStringLiteral("--attach"), Given(QStringLiteral("scan.bin"), bytes)});
  ASSERT_EQ(hide.exitCode, 0) << hide.err;
  Open(cliCarrier);
  // Return presses Save, and the dialog is accepted as proposed, so the name the command line
  // stored must come through unchanged.
  ExtractWith([] { QTest::keyClick(OldMsg, Qt::Key_Return); }, {{SaveFileDialog(), ModalDriver::Accept()}});
  EXPECT_EQ(ReadAll(Path(QStringLiteral("scan.bin"))), bytes);
}

}  // namespace
}  // namespace velkast::test
