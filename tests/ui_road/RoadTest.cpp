// The road of a message through the real windows: open a cover, hide a typed message,
// save the carrier, open it again, extract the message and save it as text.
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <set>
#include <utility>

#include "platform/qt/Application.h"
#include "support/Control.h"
#include "support/FileSizeLimit.h"
#include "ui_msg/MemoInput.h"
#include "ui_road/RoadTestUtil.h"

namespace velkast::test {
namespace {

constexpr int kW = 40;
constexpr int kH = 12;
constexpr int kLimit = 219;  // 3 x ((12 - 4) x (40 - 3) - 4) / 4

// The pixels a carrier of L bytes may change: the marker row, the length header and the
// first 4 L / 3 pixels of the walk.
std::set<std::pair<int, int>> CarrierPixelsUsed(int W, int H, int L) {
  std::set<std::pair<int, int>> used;
  for (int x = 1; x <= W - 2; ++x) used.insert({x, 1});
  for (int x = 1; x <= 4; ++x) used.insert({x, 2});
  int x = 4;
  int y = 2;
  for (int n = 0; n < 4 * L / 3; ++n) {
    if (++x == W - 2) {
      x = 1;
      if (++y == H - 2) y = 2;
    }
    used.insert({x, y});
  }
  return used;
}

TEST_F(RoadTest, MessageTypedHiddenSavedOpenedExtractedAndSaved) {
  const QString start = QStringLiteral("H\u00E9\n\u00FF");  // H, 0xE9, CR LF, 0xFF: 5 bytes
  const std::string startBytes = Bytes({'H', 0xE9, '\r', '\n', 0xFF});
  const struct {
    const char* name;
    QString typed;
    std::string padded;
  } cases[] = {
      {"padded with one space", start, startBytes + " "},
      {"exactly at the limit", start + QString(kLimit - 5, u'z'), startBytes + std::string(kLimit - 5, 'z')},
  };
  const QString cover = Write(QStringLiteral("cover.bmp"), Bmp24(kW, kH, Plain));
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const QString carrier = Path(QStringLiteral("carrier%1.bmp").arg(++n));
    const QString text = Path(QStringLiteral("message%1.txt").arg(n));
    const int typedBytes = static_cast<int>(k.padded.size()) - (k.typed == start ? 1 : 0);

    OpenCover(cover);
    ExpectState("Ha1 Ha2 Ha3 Ha4|H", "HideButton");
    HideWith([&] {
      EXPECT_EQ(NewMsg->Edit1->text(), QString::number(kLimit));
      EXPECT_EQ(Edit2(), "0");
      EXPECT_EQ(QApplication::focusWidget(), NewMsg->Memo1);
      TypeKeys(k.typed);
      EXPECT_EQ(Edit2(), std::to_string(typedBytes));
      if (typedBytes == kLimit) {
        // Full: a letter and a line break are refused.
        QTest::keyClicks(NewMsg->Memo1, QStringLiteral("q"));
        QTest::keyClick(NewMsg->Memo1, Qt::Key_Return);
        EXPECT_EQ(Edit2(), std::to_string(kLimit));
      }
    });
    ExpectState("Sa1 Sa2 Sa3 Sa4|HS", "SaveButton");
    EXPECT_EQ(MessageLength, static_cast<int>(k.padded.size()));
    const std::vector<std::uint32_t> expected =
        CarrierPixels(kW, kH, Plain, k.padded, static_cast<std::uint32_t>(k.padded.size()));
    ExpectPreview(Form1->ModifiedImage, kW, kH,
                  [&](int x, int y) { return expected[static_cast<std::size_t>(y * kW + x)]; });
    EXPECT_EQ(NewMsg->Memo1->Text(), "");

    SaveAs(ModalDriver::ChooseFile(carrier));
    ExpectState("|", "OpenButton");
    EXPECT_TRUE(driver.boxes.empty() || driver.boxes.back().text.startsWith(QStringLiteral("Selected")));

    // The saved carrier is the cover but for the two low bits of the pixels it uses.
    const auto used = CarrierPixelsUsed(kW, kH, static_cast<int>(k.padded.size()));
    const Bmp24Pixels saved = ParseSavedBmp(ReadAll(carrier));
    ASSERT_EQ(saved.width, kW);
    ASSERT_EQ(saved.height, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const std::uint32_t changed = saved.At(x, y) ^ Plain(x, y);
        EXPECT_EQ(changed & ~0x030303u, 0u) << x << "," << y;
        if (!used.count({x, y})) {
          EXPECT_EQ(changed, 0u) << x << "," << y;
        }
      }
    ExpectFileIs(carrier, expected, kW, kH);

    Open(carrier);
    ExpectState("Ea1 Ea2|E", "ExtractButton");
    std::string shownInWindow;
    ExtractWith(
        [&] {
          shownInWindow = OldMsg->Memo1->Text();
          EXPECT_EQ(OldMsg->Memo1->toPlainText().left(4), QStringLiteral("H\u00E9\n\u00FF"));
          QTest::mouseClick(test::Control<QPushButton>(OldMsg, "SaveButton"), Qt::LeftButton);
        },
        {{SaveTextDialog(), ModalDriver::ChooseFile(text)}});
    EXPECT_EQ(shownInWindow, k.padded);
    EXPECT_EQ(ReadAll(text), k.padded);
    ExpectState("Eb1 Eb2|H", "OpenButton");
    EXPECT_EQ(OldMsg->Memo1->Text(), "");
  }
}

// Carriers built from fixed bytes by the test, not through the program's hide.
TEST_F(RoadTest, CarriersBuiltByHandExtractToTheirText) {
  // The worked example: 10 x 6, every pixel 0x00FF7F00, the message "abc".
  std::vector<std::uint32_t> example(60, 0x00FF7F00);
  auto at = [&](int x, int y) -> std::uint32_t& { return example[static_cast<std::size_t>(y * 10 + x)]; };
  for (int x : {1, 3, 5, 7}) at(x, 1) = 0x00FF7F01;
  for (int x : {2, 4, 6, 8}) at(x, 1) = 0x00FE7E00;
  at(1, 2) = 0x00FC7C03;
  for (int x : {2, 3, 4}) at(x, 2) = 0x00FC7C00;
  at(5, 2) = 0x00FF7E01;
  at(6, 2) = 0x00FC7C00;
  at(7, 2) = 0x00FE7E02;
  at(1, 3) = 0x00FD7D01;
  const PixelFn exampleFn = [&](int x, int y) { return at(x, y); };

  const struct {
    const char* name;
    std::string file;
    QString shown;
    std::string saved;
  } cases[] = {
      {"worked example", Bmp24(10, 6, exampleFn), QStringLiteral("abc"), "abc"},
      {"fifth byte 0", CarrierFile(kW, kH, Plain, Bytes({'a', 'b', 0xE9, 'd', 0, 'f'})), QStringLiteral("ab\u00E9d"),
       Bytes({'a', 'b', 0xE9, 'd'})},
      {"length 0", CarrierFile(kW, kH, Plain, ""), QString(), ""},
  };
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const QString text = Path(QStringLiteral("text%1.txt").arg(++n));
    Open(Write(QStringLiteral("hand%1.bmp").arg(n), k.file));
    ExpectState("Ea1 Ea2|E", "ExtractButton");
    ExtractWith(
        [&] {
          EXPECT_EQ(OldMsg->Memo1->toPlainText(), k.shown);
          QTest::mouseClick(test::Control<QPushButton>(OldMsg, "SaveButton"), Qt::LeftButton);
        },
        {{SaveTextDialog(), ModalDriver::ChooseFile(text)}});
    EXPECT_EQ(ReadAll(text), k.saved);
    ExpectState("Eb1 Eb2|H", "OpenButton");
    ExpectSilver(Form1->ModifiedImage);  // no working copy is made for a message
  }
  EXPECT_EQ(MessageLength, 0);
}

TEST_F(RoadTest, FalseAlarmOffersHiding) {
  // Marker row by chance, every header field 3: 16,777,215.
  const std::vector<std::uint32_t> px = CarrierPixels(kW, kH, Plain, "", 0xFFFFFF);
  const PixelFn fn = [&](int x, int y) { return px[static_cast<std::size_t>(y * kW + x)]; };
  Open(Write(QStringLiteral("alarm.bmp"), Bmp24(kW, kH, fn)));
  ExpectState("Ea1 Ea2|E", "ExtractButton");
  driver.Then(InformationBox(), ModalDriver::PressOk());
  steps.clear();
  Form1->ExtractButton->click();
  ASSERT_EQ(driver.boxes.size(), 1u);
  EXPECT_EQ(driver.boxes[0].text, "False Alarm! - Selected bitmap does not contain a message.");
  EXPECT_EQ(driver.boxes[0].title, "Information");
  EXPECT_EQ(driver.boxes[0].icon, QMessageBox::Information);
  EXPECT_TRUE(steps.empty());
  ExpectState("|H", "HideButton");
  EXPECT_FALSE(HasMessage);
  ExpectPreview(Form1->ModifiedImage, kW, kH, fn);

  // Hiding then goes on as for any bitmap, into a copy of the opened picture.
  HideWith([] { TypeKeys(QStringLiteral("ok")); });
  SaveAs(ModalDriver::ChooseFile(Path(QStringLiteral("after.bmp"))));
  ExpectFileIs(Path(QStringLiteral("after.bmp")), CarrierPixels(kW, kH, fn, "ok ", 3), kW, kH);
}

TEST_F(RoadTest, LimitZeroAdmitsOnlyTheEmptyMessage) {
  OpenCover(Write(QStringLiteral("small.bmp"), Bmp24(10, 5, Plain)));
  HideWith([] {
    EXPECT_EQ(NewMsg->Edit1->text(), "0");
    TypeKeys(QStringLiteral("abc\nd"));
    Paste(NewMsg->Memo1, QStringLiteral("pasted"));
    Drop(NewMsg->Memo1, QStringLiteral("dropped"));
    EXPECT_EQ(NewMsg->Memo1->Text(), "");
    EXPECT_EQ(Edit2(), "0");
  });
  ExpectState("Sa1 Sa2 Sa3 Sa4|HS", "SaveButton");
  EXPECT_EQ(MessageLength, 0);
  const QString carrier = Path(QStringLiteral("empty.bmp"));
  SaveAs(ModalDriver::ChooseFile(carrier));
  ExpectFileIs(carrier, CarrierPixels(10, 5, Plain, "", 0), 10, 5);
  Open(carrier);
  ExtractWith([] {
    EXPECT_EQ(OldMsg->Memo1->Text(), "");
    QTest::mouseClick(test::Control<QPushButton>(OldMsg, "CloseButton"), Qt::LeftButton);
  });
  ExpectState("Eb1 Eb2|H", "OpenButton");
}

TEST_F(RoadTest, SecondHideReplacesTheFirstWhole) {
  OpenCover(Write(QStringLiteral("cover.bmp"), Bmp24(kW, kH, Plain)));
  HideWith([] { TypeKeys(QStringLiteral("a first and much longer message")); });
  ExpectState("Sa1 Sa2 Sa3 Sa4|HS", "SaveButton");
  HideWith([] {
    EXPECT_EQ(Edit2(), "0");
    EXPECT_EQ(NewMsg->Memo1->Text(), "");
    TypeKeys(QStringLiteral("ab"));
  });
  EXPECT_EQ(MessageLength, 3);
  const QString carrier = Path(QStringLiteral("second.bmp"));
  SaveAs(ModalDriver::ChooseFile(carrier));
  ExpectFileIs(carrier, CarrierPixels(kW, kH, Plain, "ab ", 3), kW, kH);
}

TEST_F(RoadTest, HideAfterExtractWritesIntoACopyOfTheOldCarrier) {
  const std::string old = "an old message!";  // 15 bytes
  const std::vector<std::uint32_t> oldPx = CarrierPixels(kW, kH, Plain, old, 15);
  const PixelFn oldFn = [&](int x, int y) { return oldPx[static_cast<std::size_t>(y * kW + x)]; };
  Open(Write(QStringLiteral("old.bmp"), Bmp24(kW, kH, oldFn)));
  ExtractWith([] { QTest::mouseClick(test::Control<QPushButton>(OldMsg, "CloseButton"), Qt::LeftButton); });
  ExpectState("Eb1 Eb2|H", "OpenButton");
  HideWith([] { TypeKeys(QStringLiteral("new")); });
  const QString carrier = Path(QStringLiteral("new.bmp"));
  SaveAs(ModalDriver::ChooseFile(carrier));
  // Old payload pixels beyond the new message keep their fields.
  ExpectFileIs(carrier, CarrierPixels(kW, kH, oldFn, "new", 3), kW, kH);
  Open(carrier);
  ExtractWith([] {
    EXPECT_EQ(OldMsg->Memo1->Text(), "new");
    QTest::mouseClick(test::Control<QPushButton>(OldMsg, "CloseButton"), Qt::LeftButton);
  });
}

TEST_F(RoadTest, CancelAtEachDialogChangesNothingMore) {
  const QString cover = Write(QStringLiteral("cover.bmp"), Bmp24(kW, kH, Plain));
  OpenCover(cover);
  const QImage workingCopy = Form1->ModifiedImage->Canvas().copy();

  // The new-message window cancelled: no carrier, nothing to save, preview as it was.
  HideWith([] { TypeKeys(QStringLiteral("dropped")); }, false);
  ExpectState("|H", "HideButton");
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(NewMsg->Memo1->Text(), "");
  EXPECT_EQ(Form1->ModifiedImage->Canvas(), workingCopy);

  // The save dialog cancelled: still offered.
  HideWith([] { TypeKeys(QStringLiteral("kept")); });
  const QImage carrierPreview = Form1->ModifiedImage->Canvas().copy();
  EXPECT_NE(carrierPreview, workingCopy);
  SaveAs(ModalDriver::CancelFileDialog());
  ExpectState("Sa1 Sa2 Sa3 Sa4|HS", "SaveButton");
  EXPECT_TRUE(steps.empty());
  const QString carrier = Path(QStringLiteral("kept.bmp"));
  SaveAs(ModalDriver::ChooseFile(carrier));
  EXPECT_EQ(Form1->ModifiedImage->Canvas(), carrierPreview);

  // The hidden-message window closed, and its save dialog cancelled: no file either way.
  for (bool viaSave : {false, true}) {
    Open(carrier);
    if (viaSave)
      ExtractWith([] { QTest::mouseClick(test::Control<QPushButton>(OldMsg, "SaveButton"), Qt::LeftButton); },
                  {{SaveTextDialog(), ModalDriver::CancelFileDialog()}});
    else
      ExtractWith([] { OldMsg->close(); });
    ExpectState("Eb1 Eb2|H", "OpenButton");
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

  // The open dialog cancelled after a hide: nothing can be saved any more.
  HideWith([] { TypeKeys(QStringLiteral("x")); });
  driver.Then(OpenDialog(), ModalDriver::CancelFileDialog());
  Form1->OpenButton->click();
  EXPECT_EQ(Snapshot(), "|");
}

TEST_F(RoadTest, CounterFollowsEveryChange) {
  OpenCover(Write(QStringLiteral("cover.bmp"), Bmp24(10, 6, Plain)));  // limit 6
  HideWith([] {
    EXPECT_EQ(NewMsg->Edit1->text(), "6");
    TypeKeys(QStringLiteral("ab\nc"));
    EXPECT_EQ(Edit2(), "5");
    QTest::keyClick(NewMsg->Memo1, Qt::Key_Backspace);
    EXPECT_EQ(Edit2(), "4");
    TypeChar(NewMsg->Memo1, QStringLiteral("\u0416"));  // Cyrillic: no byte for it
    EXPECT_EQ(Edit2(), "4");
    TypeChar(NewMsg->Memo1, QStringLiteral("\u20AC"));  // the euro sign is 0x80
    EXPECT_EQ(Edit2(), "5");
    QTest::keyClick(NewMsg->Memo1, Qt::Key_Return);  // needs 2, 1 left
    EXPECT_EQ(Edit2(), "5");
    NewMsg->Memo1->selectAll();
    QTest::keyClick(NewMsg->Memo1, Qt::Key_Delete);
    EXPECT_EQ(Edit2(), "0");
    Paste(NewMsg->Memo1, QStringLiteral("0123456789"));
    EXPECT_EQ(Edit2(), "6");
    EXPECT_EQ(NewMsg->Memo1->Text(), "012345");
  });
  EXPECT_EQ(MessageLength, 6);
  const QString carrier = Path(QStringLiteral("counted.bmp"));
  SaveAs(ModalDriver::ChooseFile(carrier));
  ExpectFileIs(carrier, CarrierPixels(10, 6, Plain, "012345", 6), 10, 6);
}

TEST_F(RoadTest, BitmapSaveErrorsLeaveExistingFilesAsTheyWere) {
  const QString plain = Write(QStringLiteral("plain.txt"), "a regular file");
  // As root, mode bits do not stop writing; the program still treats a file without write
  // permission as read-only, so this case holds for every user.
  const QString readOnly = Write(QStringLiteral("readonly.bmp"), "read-only bitmap");
  ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
  const QString full = Path(QStringLiteral("full.bmp"));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
  // A FIFO nobody reads would block the window for good if it were opened.
  const QString fifo = Path(QStringLiteral("fifo.bmp"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const struct {
    QString path;
    bool asksToReplace;
    QString detail;  // the reason beneath the box's text
    bool limited = false;  // under a file-size limit smaller than the picture
  } cases[] = {
      {plain + QStringLiteral("/x.bmp"), false, QStringLiteral("Not a directory.")},
      {QStringLiteral("/proc/velkast-none/x.bmp"), false, QStringLiteral("No such file or directory.")},
      {readOnly, true, QStringLiteral("Permission denied.")},
      {full, true, QStringLiteral("It is not a regular file.")},
      {fifo, true, QStringLiteral("It is not a regular file.")},
      {Path(QStringLiteral("big.bmp")), false, QStringLiteral("File too large."), true},
  };
  const QString cover = Write(QStringLiteral("cover.bmp"), Bmp24(kW, kH, Plain));
  for (const auto& k : cases) {
    SCOPED_TRACE(k.path.toStdString());
    OpenCover(cover);
    HideWith([] { TypeKeys(QStringLiteral("secret")); });
    driver.boxes.clear();
    std::vector<ModalDriver::Reply> later;
    if (k.asksToReplace) later.emplace_back(ReplacePrompt(SaveBitmapDialog()), ModalDriver::PressButton(QMessageBox::Yes));
    later.emplace_back(ErrorBox(), ModalDriver::PressOk());
    {
      const FileSizeLimit limit(k.limited ? 100 : RLIM_INFINITY);
      SaveAs(ModalDriver::ChooseFile(k.path), std::move(later));
    }
    ASSERT_FALSE(driver.boxes.empty());
    EXPECT_EQ(driver.boxes.back().text, QStringLiteral("Error - Cannot Save File: ") + k.path);
    EXPECT_EQ(driver.boxes.back().detail, k.detail);
    EXPECT_EQ(driver.boxes.back().icon, QMessageBox::Critical);
    ExpectState("|", "OpenButton");
  }
  EXPECT_EQ(ReadAll(plain), "a regular file");
  EXPECT_EQ(ReadAll(readOnly), "read-only bitmap");
  // No temporary file is left behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 5);
}

TEST_F(RoadTest, TextSaveErrorsGoToTheErrorDisplayAndTheRoadGoesOn) {
  const QString readOnly = Write(QStringLiteral("readonly.txt"), "read-only text");
  ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
  const QString full = Path(QStringLiteral("full.txt"));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
  const QString carrier = Write(QStringLiteral("carrier.bmp"), CarrierFile(kW, kH, Plain, "secret"));
  const struct {
    QString path;
    bool asksToReplace;
    QString text;
    QString detail;
    bool limited = false;  // under a file-size limit smaller than the message
  } cases[] = {
      {readOnly + QStringLiteral("/m.txt"), false, QStringLiteral("Cannot create file ") + readOnly + "/m.txt.",
       QStringLiteral("Not a directory.")},
      {readOnly, true, QStringLiteral("Cannot create file ") + readOnly + ".", QStringLiteral("Permission denied.")},
      {full, true, QStringLiteral("Cannot create file ") + full + ".", QStringLiteral("It is not a regular file.")},
      {Path(QStringLiteral("big.txt")), false, QStringLiteral("Stream write error: ") + Path(QStringLiteral("big.txt.")),
       QStringLiteral("File too large."), true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.path.toStdString());
    Open(carrier);
    driver.boxes.clear();
    std::vector<ModalDriver::Reply> after;
    if (k.asksToReplace) after.emplace_back(ReplacePrompt(SaveTextDialog()), ModalDriver::PressButton(QMessageBox::Yes));
    after.emplace_back(ErrorDisplay(), ModalDriver::PressOk());
    {
      const FileSizeLimit limit(k.limited ? 3 : RLIM_INFINITY);
      ExtractAndSaveText(k.path, std::move(after));
    }
    ASSERT_FALSE(driver.boxes.empty());
    EXPECT_EQ(driver.boxes.back().text, k.text);
    EXPECT_EQ(driver.boxes.back().detail, k.detail);
    EXPECT_EQ(driver.boxes.back().title, ApplicationTitle());
    EXPECT_EQ(driver.boxes.back().icon, QMessageBox::Critical);
    EXPECT_FALSE(OldMsg->isVisible());
    ExpectState("Eb1 Eb2|H", "OpenButton");
  }
  EXPECT_EQ(ReadAll(readOnly), "read-only text");
}

TEST_F(RoadTest, CueSequencesEbAndSa) {
  OpenCover(Write(QStringLiteral("cover.bmp"), Bmp24(kW, kH, Plain)));
  HideWith([] { TypeKeys(QStringLiteral("abc")); });
  // Lead-in after the preview, then one cue every 150 ms; SaveButton enabled after the last.
  EXPECT_EQ(steps, (std::vector<Step>{{"|H", 300},
                                      {"Sa1|H", 150},
                                      {"Sa1 Sa2|H", 150},
                                      {"Sa1 Sa2 Sa3|H", 150},
                                      {"Sa1 Sa2 Sa3 Sa4|H", 150}}));
  int total = 0;
  for (const Step& s : steps) total += s.second;
  EXPECT_EQ(total, 900);
  const QString carrier = Path(QStringLiteral("cues.bmp"));
  SaveAs(ModalDriver::ChooseFile(carrier));
  EXPECT_TRUE(steps.empty());

  Open(carrier);
  std::vector<Step> whileShown;
  ExtractWith([&] {
    whileShown = steps;
    OldMsg->close();
  });
  // Nothing before the window; no lead-in after it; HideButton enabled after Eb2.
  EXPECT_TRUE(whileShown.empty());
  EXPECT_EQ(steps, (std::vector<Step>{{"Eb1|", 150}, {"Eb1 Eb2|", 150}}));
  ExpectState("Eb1 Eb2|H", "OpenButton");
}

}  // namespace
}  // namespace velkast::test
