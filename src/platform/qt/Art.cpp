#include "platform/qt/Art.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <algorithm>
#include <utility>

namespace velkast {

namespace {

QString ArtPath(const QString& name) { return QStringLiteral(":/art/") + name + QStringLiteral(".png"); }

// The pictures are drawn for light windows, their outlines black. On a dark palette the
// outer outline (the near-black pixels beside transparency) takes the palette's text
// colour, so that the shapes keep their contrast; black inside a shape stays black.
QPixmap ForPalette(const QPixmap& pixmap) {
  const QPalette palette = QGuiApplication::palette();
  if (pixmap.isNull() || palette.color(QPalette::Window).lightness() >= 128) return pixmap;
  const QImage drawn = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  QImage image = drawn;
  const QColor ink = palette.color(QPalette::WindowText);
  const auto open = [&](int x, int y) {
    return x < 0 || y < 0 || x >= drawn.width() || y >= drawn.height() || qAlpha(drawn.pixel(x, y)) < 255;
  };
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) {
      const QRgb p = drawn.pixel(x, y);
      if (qAlpha(p) == 0 || std::max({qRed(p), qGreen(p), qBlue(p)}) >= 48) continue;
      if (open(x - 1, y) || open(x + 1, y) || open(x, y - 1) || open(x, y + 1))
        image.setPixel(x, y, qRgba(ink.red(), ink.green(), ink.blue(), qAlpha(p)));
    }
  QPixmap out = QPixmap::fromImage(image);
  out.setDevicePixelRatio(pixmap.devicePixelRatio());
  return out;
}

// The picture drawn for screens of twice the pixels, with that ratio; null if none.
QPixmap Fine(const QString& name) {
  QPixmap fine(ArtPath(name + QStringLiteral("@2x")));
  fine.setDevicePixelRatio(2.0);
  return fine;
}

}  // namespace

QIcon ProgramIconImage() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
    icon.addFile(ArtPath(QStringLiteral("icon-%1").arg(size)), QSize(size, size));
  return icon;
}

QPixmap Picture(const QString& name) {
  if (qGuiApp->devicePixelRatio() > 1.0)
    if (QPixmap fine = Fine(name); !fine.isNull()) return ForPalette(fine);
  return ForPalette(QPixmap(ArtPath(name)));
}

QIcon ButtonGlyph(const QString& name) {
  QIcon icon;
  for (const auto& [look, mode] : {std::pair{QString(), QIcon::Normal}, {QStringLiteral("-disabled"), QIcon::Disabled}}) {
    icon.addPixmap(ForPalette(QPixmap(ArtPath(name + look))), mode);
    // The icon picks this one wherever a glyph takes twice the pixels.
    icon.addPixmap(ForPalette(Fine(name + look)), mode);
  }
  return icon;
}

}  // namespace velkast
