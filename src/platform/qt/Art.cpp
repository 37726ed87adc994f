#include "platform/qt/Art.h"

#include <QGuiApplication>
#include <utility>

namespace velkast {

namespace {

QString ArtPath(const QString& name) { return QStringLiteral(":/art/") + name + QStringLiteral(".png"); }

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
    if (QPixmap fine = Fine(name); !fine.isNull()) return fine;
  return QPixmap(ArtPath(name));
}

QIcon ButtonGlyph(const QString& name) {
  QIcon icon;
  for (const auto& [look, mode] : {std::pair{QString(), QIcon::Normal}, {QStringLiteral("-disabled"), QIcon::Disabled}}) {
    icon.addPixmap(QPixmap(ArtPath(name + look)), mode);
    // The icon picks this one wherever a glyph takes twice the pixels.
    icon.addPixmap(Fine(name + look), mode);
  }
  return icon;
}

}  // namespace velkast
