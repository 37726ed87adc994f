#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>

#include "app/Art.h"

namespace velkast {
namespace {

QImage ImageOf(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

int OpaquePixels(const QImage& image, QRect area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
  return n;
}

// The glyphs that have a greyed look for disabled buttons.
const char* const kGlyphs[] = {"open", "extract", "hide", "save", "savetext", "help", "close", "ok", "cancel"};

TEST(Art, EveryGlyphHasTwoDifferentLooksOfSixteenPixels) {
  for (const char* name : kGlyphs) {
    SCOPED_TRACE(name);
    const QPixmap normal = Picture(QLatin1String(name));
    const QPixmap greyed = Picture(QLatin1String(name) + QStringLiteral("-disabled"));
    ASSERT_FALSE(normal.isNull());
    ASSERT_FALSE(greyed.isNull());
    EXPECT_EQ(normal.size(), QSize(16, 16));
    EXPECT_EQ(greyed.size(), QSize(16, 16));
    EXPECT_NE(ImageOf(normal), ImageOf(greyed));
    EXPECT_GT(OpaquePixels(ImageOf(normal), QRect(0, 0, 16, 16)), 20);
    EXPECT_GT(OpaquePixels(ImageOf(greyed), QRect(0, 0, 16, 16)), 20);
  }
}

TEST(Art, GreyedLookHasNoColour) {
  for (const char* name : kGlyphs) {
    SCOPED_TRACE(name);
    const QImage greyed = ImageOf(Picture(QLatin1String(name) + QStringLiteral("-disabled")));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const QRgb p = greyed.pixel(x, y);
        if (qAlpha(p) == 0) continue;
        ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x << "," << y;
      }
  }
}

TEST(Art, ButtonGlyphUsesTheDrawnGreyedLook) {
  for (const char* name : kGlyphs) {
    SCOPED_TRACE(name);
    const QIcon icon = ButtonGlyph(QLatin1String(name));
    EXPECT_EQ(ImageOf(icon.pixmap(QSize(16, 16), QIcon::Normal)), ImageOf(Picture(QLatin1String(name))));
    EXPECT_EQ(ImageOf(icon.pixmap(QSize(16, 16), QIcon::Disabled)),
              ImageOf(Picture(QLatin1String(name) + QStringLiteral("-disabled"))));
  }
}

TEST(Art, PadlockAndUnknownNames) {
  const QPixmap padlock = Picture(QStringLiteral("padlock"));
  ASSERT_FALSE(padlock.isNull());
  EXPECT_EQ(padlock.size(), QSize(16, 16));
  EXPECT_TRUE(Picture(QStringLiteral("no-such-picture")).isNull());
}

// Each hand's finger reaches the edge it points to: the four-pixel band along that edge
// holds only the narrow finger, the band along the opposite edge the broad hand.
TEST(Art, HandsPointTheirWay) {
  struct Case {
    const char* name;
    QRect tipBand;
    QRect backBand;
  };
  const Case cases[] = {
      {"hand-up", QRect(0, 0, 16, 4), QRect(0, 12, 16, 4)},
      {"hand-down", QRect(0, 12, 16, 4), QRect(0, 0, 16, 4)},
      {"hand-left", QRect(0, 0, 4, 16), QRect(12, 0, 4, 16)},
      {"hand-right", QRect(12, 0, 4, 16), QRect(0, 0, 4, 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPixmap hand = Picture(QLatin1String(c.name));
    ASSERT_FALSE(hand.isNull());
    ASSERT_EQ(hand.size(), QSize(16, 16));
    const QImage image = ImageOf(hand);
    const int tip = OpaquePixels(image, c.tipBand);
    const int back = OpaquePixels(image, c.backBand);
    EXPECT_GT(tip, 0);
    EXPECT_LT(2 * tip, back);
    // Transparent around the finger: the corners of the tip band are empty.
    const QRect band = c.tipBand;
    EXPECT_EQ(qAlpha(image.pixel(band.topLeft())), 0);
    EXPECT_EQ(qAlpha(image.pixel(band.bottomRight())), 0);
  }
}

TEST(Art, ProgramIconAtEverySize) {
  const QIcon icon = ProgramIconImage();
  for (int size : {16, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
    const QImage image = ImageOf(icon.pixmap(QSize(size, size)));
    ASSERT_EQ(image.size(), QSize(size, size));
    EXPECT_GT(OpaquePixels(image, image.rect()), size * size / 2);
  }
}

}  // namespace
}  // namespace velkast
