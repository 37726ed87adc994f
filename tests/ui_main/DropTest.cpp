// A file dropped on the main window opens as the open command does after its dialog;
// any other drop does nothing.
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWindow>

#include "ui_main/MainTestUtil.h"

namespace velkast::test {
namespace {

class DropTest : public MainWindowTest {
 protected:
  struct Outcome {
    bool enterAccepted = false;
    bool dropAccepted = false;
  };

  // Drags `mime` onto the window over `over` (a control of the main window) and drops it
  // there, then lets the queued open run. The events go to the native window, which hands
  // them to the widget under the point, as a file manager's drag does.
  Outcome Drop(QMimeData* mime, QWidget* over = nullptr) {
    Outcome outcome;
    QueueOk();
    if (!over) over = Form1->OriginalImage;
    const QPoint at = over->mapTo(Form1, QPoint(over->width() / 2, over->height() / 2));
    QWindow* window = Form1->windowHandle();
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    outcome.enterAccepted = enter.isAccepted();
    QDragMoveEvent move(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    outcome.dropAccepted = drop.isAccepted();
    steps.clear();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return outcome;
  }

  Outcome DropFiles(const QStringList& paths, QWidget* over = nullptr) {
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime_.setUrls(urls);
    return Drop(&mime_, over);
  }

  QMimeData mime_;
};

TEST_F(DropTest, ACarrierDroppedLeadsToExtractWithoutTheDialog) {
  const QString path = Write(QStringLiteral("carrier.bmp"), CarrierFile(40, 20, Plain, "Dropped in"));
  const Outcome outcome = DropFiles({path}, Form1->OpenButton);
  EXPECT_TRUE(outcome.enterAccepted);
  EXPECT_TRUE(outcome.dropAccepted);
  EXPECT_TRUE(driver.boxes.empty());  // and no file dialog: the driver fails on any window
  EXPECT_EQ(BitmapFileName, path);
  EXPECT_TRUE(HasMessage);
  EXPECT_EQ(steps, (std::vector<Step>{{"Ea1|", 150}, {"Ea1 Ea2|", 150}}));
  EXPECT_EQ(Snapshot(), "Ea1 Ea2|E");
  EXPECT_EQ(Focus(), "ExtractButton");
  ExpectSilver(Form1->ModifiedImage);
  EXPECT_EQ(CanvasColour(Form1->OriginalImage, 0, 125), Plain(0, 10));
}

TEST_F(DropTest, APictureDroppedGetsItsMessageAndLeadsToHide) {
  const QString path = Write(QStringLiteral("plain.bmp"), Bmp24(40, 30, Plain));
  Boxes({InformationBox()});
  DropFiles({path});
  ASSERT_EQ(driver.boxes.size(), 1u);
  EXPECT_EQ(driver.boxes[0].title, QStringLiteral("Information"));
  EXPECT_TRUE(driver.boxes[0].text.startsWith(QStringLiteral("Selected bitmap has 24 bit color.\n")));
  EXPECT_EQ(BitmapFileName, path);
  EXPECT_EQ(BitmapWidth, 40);
  EXPECT_EQ(BitmapHeight, 30);
  EXPECT_EQ(steps.size(), 5u);
  EXPECT_EQ(Snapshot(), "Ha1 Ha2 Ha3 Ha4|H");
  EXPECT_EQ(Focus(), "HideButton");
  ExpectPreview(Form1->OriginalImage, 40, 30, Plain);
  ExpectPreview(Form1->ModifiedImage, 40, 30, Plain);
}

TEST_F(DropTest, ADroppedFileThatCannotBeLoadedResetsTheWindow) {
  Boxes({InformationBox()}).Open(Write(QStringLiteral("plain.bmp"), Bmp24(40, 30, Plain)));
  Hide(QStringLiteral("Not saved yet"));
  ASSERT_EQ(Snapshot(), "Sa1 Sa2 Sa3 Sa4|HS");
  driver.boxes.clear();
  const QString path = Write(QStringLiteral("notes.bmp"), "a text file with a picture's name");
  Boxes({ErrorBox()});
  DropFiles({path});
  ASSERT_EQ(driver.boxes.size(), 1u);
  EXPECT_EQ(driver.boxes[0].title, QStringLiteral("Error"));
  EXPECT_EQ(driver.boxes[0].text, QStringLiteral("Cannot Open File: ") + path);
  EXPECT_EQ(driver.boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(BitmapFileName, path);
  EXPECT_EQ(Snapshot(), "|");
  ExpectSilver(Form1->OriginalImage);
  ExpectSilver(Form1->ModifiedImage);
}

TEST_F(DropTest, ATooSmallDroppedBitmapIsRefused) {
  Boxes({WarningBox(), WarningBox()});
  DropFiles({Write(QStringLiteral("tiny.bmp"), Bmp24(9, 3, Plain))}, Form1->Label2);
  ASSERT_EQ(driver.boxes.size(), 2u);
  EXPECT_EQ(driver.boxes[1].text, QStringLiteral("Selected Bitmap is too small for a buried message."));
  EXPECT_EQ(Snapshot(), "|");
  ExpectSilver(Form1->OriginalImage);
}

TEST_F(DropTest, AnythingButOneLocalFileIsIgnored) {
  const QString a = Write(QStringLiteral("a.bmp"), Bmp24(40, 30, Plain));
  const QString b = Write(QStringLiteral("b.bmp"), Bmp24(40, 30, Plain));
  struct Case {
    const char* name;
    std::function<void(QMimeData&)> fill;
  };
  const Case cases[] = {
      {"text", [](QMimeData& m) { m.setText(QStringLiteral("/tmp/a.bmp")); }},
      {"web address", [](QMimeData& m) { m.setUrls({QUrl(QStringLiteral("https://example.org/a.bmp"))}); }},
      {"two files", [&](QMimeData& m) { m.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}); }},
      {"a folder", [&](QMimeData& m) { m.setUrls({QUrl::fromLocalFile(dir.path())}); }},
      {"no addresses", [](QMimeData& m) { m.setUrls({}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMimeData mime;
    c.fill(mime);
    const Outcome outcome = Drop(&mime);
    EXPECT_FALSE(outcome.enterAccepted);
    EXPECT_FALSE(outcome.dropAccepted);
    EXPECT_TRUE(driver.boxes.empty());
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(BitmapFileName.isEmpty());
    EXPECT_TRUE(OriginalBitmap->Empty());
    EXPECT_FALSE(Form1->OriginalImage->HasCanvas()) << "not even the previews were cleared";
  }
}

}  // namespace
}  // namespace velkast::test
