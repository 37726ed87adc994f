#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <vector>

#include "platform/qt/Art.h"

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

// Every 16 x 16 picture, each with its drawing for screens of twice the pixels.
std::vector<QString> AllPictures() {
  std::vector<QString> names;
  for (const char* glyph : kGlyphs) {
    names.push_back(QLatin1String(glyph));
    names.push_back(QLatin1String(glyph) + QStringLiteral("-disabled"));
  }
  for (const char* other : {"padlock", "hand-up", "hand-down", "hand-left", "hand-right"}) names.push_back(QLatin1String(other));
  return names;
}

QImage TwiceSize(const QString& name) {
  return QImage(QStringLiteral(":/art/") + name + QStringLiteral("@2x.png")).convertToFormat(QImage::Format_ARGB32);
}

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
    const QString disabled = QLatin1String(name) + QStringLiteral("-disabled");
    for (const QImage& greyed : {ImageOf(Picture(disabled)), TwiceSize(disabled)})
      for (int y = 0; y < greyed.height(); ++y)
        for (int x = 0; x < greyed.width(); ++x) {
          const QRgb p = greyed.pixel(x, y);
          if (qAlpha(p) == 0) continue;
          ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x << "," << y;
        }
  }
}

// The 2x drawing of a picture shows the same motif in the same place with finer detail:
// reduced to 16 x 16 it covers about the same pixels, and it is not the small one
// enlarged.
TEST(Art, EveryPictureIsDrawnAgainAtTwiceTheSize) {
  for (const QString& name : AllPictures()) {
    SCOPED_TRACE(name.toStdString());
    const QImage small = ImageOf(Picture(name));
    const QImage fine = TwiceSize(name);
    ASSERT_EQ(fine.size(), QSize(32, 32));
    const QImage reduced = fine.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int both = 0;
    int either = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool a = qAlpha(small.pixel(x, y)) > 0;
        const bool b = qAlpha(reduced.pixel(x, y)) > 100;
        both += a && b ? 1 : 0;
        either += a || b ? 1 : 0;
      }
    EXPECT_GT(3 * both, 2 * either) << "the drawings cover different places";
    const QImage enlarged = small.scaled(32, 32);
    int same = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) same += fine.pixel(x, y) == enlarged.pixel(x, y) ? 1 : 0;
    EXPECT_LT(same, 32 * 32 * 95 / 100) << "the 2x picture is the small one enlarged";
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
    for (int scale : {1, 2}) {
      SCOPED_TRACE(scale);
      const QImage image = scale == 1 ? ImageOf(hand) : TwiceSize(QLatin1String(c.name));
      const QRect tipBand(c.tipBand.topLeft() * scale, c.tipBand.size() * scale);
      const QRect backBand(c.backBand.topLeft() * scale, c.backBand.size() * scale);
      const int tip = OpaquePixels(image, tipBand);
      const int back = OpaquePixels(image, backBand);
      EXPECT_GT(tip, 0);
      EXPECT_LT(2 * tip, back);
      // Transparent around the finger: the corners of the tip band are empty.
      EXPECT_EQ(qAlpha(image.pixel(tipBand.topLeft())), 0);
      EXPECT_EQ(qAlpha(image.pixel(tipBand.bottomRight())), 0);
    }
  }
}

TEST(Art, ProgramIconAtEverySize) {
  const QIcon icon = ProgramIconImage();
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
    const QImage image = ImageOf(icon.pixmap(QSize(size, size)));
    ASSERT_EQ(image.size(), QSize(size, size));
    EXPECT_GT(OpaquePixels(image, image.rect()), size * size / 2);
  }
}

}  // namespace
}  // namespace velkast
