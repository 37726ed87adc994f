#include <gtest/gtest.h>

#include <QIcon>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <algorithm>
#include <cmath>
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

// The contrast of two colours as the accessibility guidelines reckon it, 1 to 21.
double Contrast(QColor a, QColor b) {
  const auto luminance = [](QColor c) {
    const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The share of the opaque pixels on a picture's outer edge (beside transparency or the
// border) that stand out from `background`.
double EdgeContrast(const QImage& image, QColor background) {
  const auto open = [&](int x, int y) {
    return x < 0 || y < 0 || x >= image.width() || y >= image.height() || qAlpha(image.pixel(x, y)) < 128;
  };
  int edge = 0;
  int clear = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      if (open(x, y) || !(open(x - 1, y) || open(x + 1, y) || open(x, y - 1) || open(x, y + 1))) continue;
      ++edge;
      clear += Contrast(QColor::fromRgb(image.pixel(x, y)), background) >= 2.5 ? 1 : 0;
    }
  return edge ? static_cast<double>(clear) / edge : 0.0;
}

// On a dark palette (Fusion's colours, as a dark desktop theme gives them) the glyphs and
// hands keep their shapes: their outlines take the palette's text colour, the black inside
// them stays; on a light palette the pictures are exactly as drawn.
TEST(Art, OutlinesKeepTheirContrastOnADarkPalette) {
  const QPalette light = QGuiApplication::palette();
  std::vector<QString> names;
  for (const char* glyph : kGlyphs) names.push_back(QLatin1String(glyph));
  for (const char* hand : {"hand-up", "hand-down", "hand-left", "hand-right"}) names.push_back(QLatin1String(hand));
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(ImageOf(Picture(name)), QImage(QStringLiteral(":/art/") + name + QStringLiteral(".png")).convertToFormat(QImage::Format_ARGB32));
  }
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(53, 53, 53));
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Button, QColor(53, 53, 53));
  dark.setColor(QPalette::ButtonText, Qt::white);
  dark.setColor(QPalette::Base, QColor(35, 35, 35));
  dark.setColor(QPalette::Text, Qt::white);
  QApplication::setPalette(dark);
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const QIcon glyph = ButtonGlyph(name);
    for (const QImage& image : {ImageOf(Picture(name)), ImageOf(glyph.pixmap(QSize(16, 16))), ImageOf(glyph.pixmap(QSize(32, 32)))}) {
      SCOPED_TRACE(image.width());
      EXPECT_GE(EdgeContrast(image, dark.color(QPalette::Window)), 0.75);
    }
  }
  // The walking figure in the picture of Open stays black.
  EXPECT_EQ(ImageOf(Picture(QStringLiteral("open"))).pixel(7, 4), qRgb(0, 0, 0));
  QApplication::setPalette(light);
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
