// The open, working-copy and save steps of the main window when a file is not what it
// claims, is not a file at all, or memory runs out; and the open dialog's preview of such
// files.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "bitmap/AllocationFault.h"
#include "platform/bitmap/BmpReader.h"
#include "platform/qt/Application.h"
#include "platform/qt/TOpenPictureDialog.h"
#include "ui_main/MainTestUtil.h"

namespace velkast::test {
namespace {

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (!std::equal(a.ScanLine(y), a.ScanLine(y) + 3 * a.Width(), b.ScanLine(y))) return false;
  return true;
}

class FaultTest : public MainWindowTest {
 protected:
  // Opens a picture without a carrier; it leads to hiding.
  void OpenPicture(const QString& path) {
    Boxes({InformationBox()}).Open(path);
    ASSERT_EQ(Snapshot(), "Ha1 Ha2 Ha3 Ha4|H");
    driver.boxes.clear();
    boxButtons.clear();
  }
};

// A 20000 x 10 picture, then a 10 x 50000 one, then a third: each gets its working copy,
// and no step asks for memory beyond the larger picture (the old width with the new height
// would be 3 GB).
TEST_F(FaultTest, WorkingCopiesOfAWideThenATallThenAThirdPicture) {
  const QString wide = Write(QStringLiteral("wide.bmp"), Bmp24(20000, 10, Plain));
  const QString tall = Write(QStringLiteral("tall.bmp"), Bmp24(10, 50000, Plain));
  const QString third = Write(QStringLiteral("third.bmp"), Bmp24(40, 30, Plain));
  std::uint64_t largest = 0;
  AllocationFault watch([&](std::uint64_t bytes) {
    largest = std::max(largest, bytes);
    return bytes > (std::uint64_t{2} << 20);
  });
  for (const QString& path : {wide, tall, third}) {
    SCOPED_TRACE(path.toStdString());
    OpenPicture(path);
    const TBitmap loaded = LoadBitmap(path);
    EXPECT_EQ(BitmapWidth, loaded.Width());
    EXPECT_EQ(BitmapHeight, loaded.Height());
    EXPECT_EQ(ModifiedBitmap->PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_TRUE(SamePixels(*ModifiedBitmap, loaded));
  }
  EXPECT_LE(largest, std::uint64_t{2} << 20);
}

// The program reads only regular files: a FIFO without a writer, a link to one, a device,
// typed into the open dialog or dropped, is refused at once with the open error.
TEST_F(FaultTest, AnythingButARegularFileIsRefusedAtOnce) {
  const QString fifo = Path(QStringLiteral("fifo.bmp"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString toFifo = Path(QStringLiteral("to-fifo.bmp"));
  const QString zero = Path(QStringLiteral("zero.bmp"));
  const QString null = Path(QStringLiteral("null.bmp"));
  ASSERT_TRUE(QFile::link(fifo, toFifo));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), null));
  const QString plain = Write(QStringLiteral("plain.bmp"), Bmp24(40, 30, Plain));
  for (const bool dropped : {false, true}) {
    for (const QString& path : {fifo, toFifo, zero, null}) {
      SCOPED_TRACE(path.toStdString() + (dropped ? " dropped" : " typed"));
      OpenPicture(plain);
      if (dropped) {
        Boxes({ErrorBox()}).QueueOk();
        Form1->OpenGivenFile(path);
      } else {
        Boxes({ErrorBox()}).Open(path);
      }
      ASSERT_EQ(driver.boxes.size(), 1u);
      EXPECT_EQ(driver.boxes[0].text, QStringLiteral("Cannot Open File: ") + path);
      EXPECT_EQ(driver.boxes[0].icon, QMessageBox::Critical);
      EXPECT_EQ(Snapshot(), "|");
      ExpectSilver(Form1->OriginalImage);
      ExpectSilver(Form1->ModifiedImage);
    }
  }
}

// Memory that runs out while a picture is loaded gives the open error; while its working
// copy is made, the error display says so in a sentence and the old copy stays. Saving the
// carrier needs no memory of its own: it is written straight from the working copy.
TEST_F(FaultTest, RunningOutOfMemoryIsToldInTheBoxesOfEachStep) {
  const QString plain = Write(QStringLiteral("plain.bmp"), Bmp24(40, 30, Plain));
  const QString other = Write(QStringLiteral("other.bmp"), Bmp24(50, 40, Plain));
  const std::uint64_t otherBytes = TBitmap::StrideFor(50) * 40;
  OpenPicture(plain);
  {
    AllocationFault fault([](std::uint64_t) { return true; });
    Boxes({ErrorBox()}).Open(other);
  }
  ASSERT_EQ(driver.boxes.size(), 1u);
  EXPECT_EQ(driver.boxes[0].text, QStringLiteral("Cannot Open File: ") + other);
  EXPECT_EQ(Snapshot(), "|");

  OpenPicture(plain);
  const TBitmap copy = *ModifiedBitmap;
  {
    int pictures = 0;  // the load's picture is made; the copy's fails
    AllocationFault fault([&](std::uint64_t bytes) { return bytes == otherBytes && ++pictures > 1; });
    Boxes({InformationBox(), ErrorDisplay()}).Open(other);
  }
  ASSERT_EQ(driver.boxes.size(), 2u);
  EXPECT_TRUE(driver.boxes[0].text.startsWith(QStringLiteral("Selected bitmap has 24 bit color.")));
  EXPECT_EQ(driver.boxes[1].title, ApplicationTitle());
  EXPECT_EQ(driver.boxes[1].text, QStringLiteral("There is not enough memory to copy the picture."));
  EXPECT_EQ(driver.boxes[1].icon, QMessageBox::Critical);
  EXPECT_EQ(OriginalBitmap->Width(), 50);
  EXPECT_TRUE(SamePixels(*ModifiedBitmap, copy)) << "the working copy is left as it was";
  EXPECT_EQ(Snapshot(), "|");

  OpenPicture(plain);
  Hide(QStringLiteral("Secret"));
  ASSERT_EQ(Snapshot(), "Sa1 Sa2 Sa3 Sa4|HS");
  const QString saved = Path(QStringLiteral("saved.bmp"));
  const std::size_t boxes = driver.boxes.size();
  {
    AllocationFault fault([](std::uint64_t) { return true; });
    driver.Then(SaveBitmapDialog(), ModalDriver::ChooseFile(saved));
    Form1->SaveButton->click();
  }
  EXPECT_EQ(driver.boxes.size(), boxes);
  TBitmap back;
  LoadBmpFile(back, QFile::encodeName(saved).toStdString());
  EXPECT_TRUE(SamePixels(back, *ModifiedBitmap));
}

// The preview's memory follows its own pixels, not the picture's: a small run-length file
// claiming 18000 x 19000 pixels (1 GB) is shown through one row and the preview; a FIFO
// shows none and is not waited on; a large picture is shown scaled down.
TEST_F(FaultTest, ThePreviewCostsItsOwnPixelsAndWaitsOnNothing) {
  std::string codes;
  for (int i = 0; i < 3000; ++i) codes += std::string("\xFF\x01", 2);
  codes += std::string("\x00\x01", 2);
  const QString huge = Write(QStringLiteral("huge.bmp"), BmpFile(18000, 19000, 8, 1, Palette({0, 0xFFFFFF}), codes));
  const QString fifo = Path(QStringLiteral("fifo.bmp"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString large = Write(QStringLiteral("large.bmp"), Bmp24(2000, 1000, Plain));

  TOpenPictureDialog dialog;
  std::uint64_t largest = 0;
  AllocationFault watch([&](std::uint64_t bytes) {
    largest = std::max(largest, bytes);
    return false;
  });
  dialog.ShowPreview(huge);
  EXPECT_EQ(dialog.Preview()->pixmap().size(), QSize(151, 160));
  EXPECT_LE(largest, TBitmap::StrideFor(18000) + TBitmap::StrideFor(151) * 160);
  EXPECT_EQ(dialog.Preview()->toolTip(), QStringLiteral("18000 x 19000"));
  dialog.ShowPreview(large);
  ASSERT_FALSE(dialog.Preview()->pixmap().isNull());
  largest = 0;
  dialog.ShowPreview(fifo);
  EXPECT_TRUE(dialog.Preview()->pixmap().isNull());
  EXPECT_EQ(dialog.Preview()->text(), QStringLiteral("(None)"));
  EXPECT_EQ(largest, 0u);
  dialog.ShowPreview(large);
  EXPECT_EQ(dialog.Preview()->pixmap().size(), QSize(160, 80));
  EXPECT_EQ(dialog.Preview()->toolTip(), QStringLiteral("2000 x 1000"));
}

}  // namespace
}  // namespace velkast::test
