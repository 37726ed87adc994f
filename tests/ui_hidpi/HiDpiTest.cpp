// The windows on a screen of device pixel ratio 2 (run with QT_SCALE_FACTOR=2): the same
// layout, previews drawn with twice the pixels each way, pictures from their 2x art.
#include <QIcon>
#include <QImage>

#include "platform/qt/Art.h"
#include "ui_main/MainTestUtil.h"

namespace velkast::test {
namespace {

class HiDpiTest : public MainWindowTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0) << "run with QT_SCALE_FACTOR=2";
    MainWindowTest::SetUp();
  }
};

// A pattern that changes at every pixel, so any halving of the resolution shows.
std::uint32_t Checks(int x, int y) { return ((x + y) % 2 ? 0x00FFFFFFu : 0u) ^ static_cast<std::uint32_t>(x * 3 + y * 5); }

TEST_F(HiDpiTest, PreviewsAreDrawnAtTheScreensPixelRatio) {
  EXPECT_EQ(Form1->OriginalImage->geometry(), QRect(0, 3, 250, 250)) << "the layout is unchanged";
  // 500 x 500 fills the preview, 250 x 250 of the window's pixels: at ratio 2 that is one
  // canvas pixel for each pixel of the picture.
  Boxes({InformationBox()}).Open(Write(QStringLiteral("fine.bmp"), Bmp24(500, 500, Checks)));
  EXPECT_EQ(PreviewRect, (TRect{0, 0, 250, 250}));
  for (TImage* image : {Form1->OriginalImage, Form1->ModifiedImage}) {
    SCOPED_TRACE(image->objectName().toStdString());
    const QImage& canvas = image->Canvas();
    ASSERT_EQ(canvas.devicePixelRatio(), 2.0);
    ASSERT_EQ(canvas.size(), QSize(500, 500));
    for (int y = 0; y < 500; ++y)
      for (int x = 0; x < 500; ++x) ASSERT_EQ(CanvasColour(image, x, y), Checks(x, y)) << x << "," << y;
  }
  // The control shows its canvas at its own size, with every canvas pixel on the screen.
  const QImage shot = Form1->OriginalImage->grab().toImage();
  ASSERT_EQ(shot.size(), QSize(500, 500));
  for (int y = 0; y < 500; y += 3)
    for (int x = 0; x < 500; x += 3)
      ASSERT_EQ(shot.pixel(x, y) & 0xFFFFFF, Form1->OriginalImage->Canvas().pixel(x, y) & 0xFFFFFF) << x << "," << y;
}

TEST_F(HiDpiTest, TheSilverEdgeKeepsItsPlace) {
  // 49 x 49 is drawn 250 x 249: the bottom row of the window's pixels, two canvas rows, stays silver.
  Boxes({InformationBox()}).Open(Write(QStringLiteral("49.bmp"), Bmp24(49, 49, [](int, int) { return 0x00102030u; })));
  EXPECT_EQ(PreviewRect, (TRect{0, 0, 250, 249}));
  const QImage& canvas = Form1->OriginalImage->Canvas();
  for (int x = 0; x < 500; x += 7) {
    EXPECT_EQ(CanvasColour(Form1->OriginalImage, x, 497), 0x00102030u);
    EXPECT_EQ(CanvasColour(Form1->OriginalImage, x, 498), kSilver);
    EXPECT_EQ(CanvasColour(Form1->OriginalImage, x, 499), kSilver);
  }
  EXPECT_EQ(canvas.size(), QSize(500, 500));
}

// Glyphs, hands and the icon come from pictures drawn for the ratio, not enlarged ones.
TEST_F(HiDpiTest, PicturesComeFromTheirTwiceSizeArt) {
  for (const char* name : {"hand-up", "hand-down", "hand-left", "hand-right", "open", "extract", "hide", "save",
                           "savetext", "help", "close", "ok", "cancel", "padlock"}) {
    SCOPED_TRACE(name);
    const QPixmap picture = Picture(QLatin1String(name));
    EXPECT_EQ(picture.devicePixelRatio(), 2.0);
    EXPECT_EQ(picture.size(), QSize(32, 32));
    EXPECT_EQ(picture.deviceIndependentSize(), QSizeF(16, 16));
    const QImage art = QImage(QStringLiteral(":/art/%1@2x.png").arg(QLatin1String(name)));
    ASSERT_EQ(art.size(), QSize(32, 32));
    EXPECT_EQ(picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              art.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
  const QImage glyph = Form1->OpenButton->icon().pixmap(QSize(16, 16), 2.0).toImage();
  EXPECT_EQ(glyph.size(), QSize(32, 32));
  EXPECT_EQ(glyph.convertToFormat(QImage::Format_ARGB32_Premultiplied),
            QImage(QStringLiteral(":/art/open@2x.png")).convertToFormat(QImage::Format_ARGB32_Premultiplied));
  const QImage greyed = Form1->ExtractButton->icon().pixmap(QSize(16, 16), 2.0, QIcon::Disabled).toImage();
  EXPECT_EQ(greyed.convertToFormat(QImage::Format_ARGB32_Premultiplied),
            QImage(QStringLiteral(":/art/extract-disabled@2x.png")).convertToFormat(QImage::Format_ARGB32_Premultiplied));
  // A cue shows its hand with every one of its pixels.
  Form1->Ha1->show();
  const QImage shot = Form1->Ha1->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(shot.size(), QSize(32, 32));
  const QImage hand = QImage(QStringLiteral(":/art/hand-right@2x.png")).convertToFormat(QImage::Format_ARGB32);
  int opaque = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      if (qAlpha(hand.pixel(x, y)) != 255) continue;
      ++opaque;
      EXPECT_EQ(shot.pixel(x, y) & 0xFFFFFF, hand.pixel(x, y) & 0xFFFFFF) << x << "," << y;
    }
  EXPECT_GT(opaque, 200);
}

}  // namespace
}  // namespace velkast::test
