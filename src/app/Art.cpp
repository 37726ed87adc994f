#include "app/Art.h"

namespace velkast {

namespace {

QString ArtPath(const QString& name) { return QStringLiteral(":/art/") + name + QStringLiteral(".png"); }

}  // namespace

QIcon ProgramIconImage() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256}) icon.addFile(ArtPath(QStringLiteral("icon-%1").arg(size)), QSize(size, size));
  return icon;
}

QPixmap Picture(const QString& name) { return QPixmap(ArtPath(name)); }

QIcon ButtonGlyph(const QString& name) {
  QIcon icon;
  icon.addPixmap(Picture(name), QIcon::Normal);
  icon.addPixmap(Picture(name + QStringLiteral("-disabled")), QIcon::Disabled);
  return icon;
}

}  // namespace velkast
