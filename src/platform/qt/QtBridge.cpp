#include "platform/qt/QtBridge.h"

#include <QFile>

#include "platform/bitmap/TBitmap.h"

namespace velkast {

QImage PictureOf(const TBitmap& bitmap) {
  if (bitmap.Empty()) return QImage();
  return QImage(bitmap.ScanLine(0), bitmap.Width(), bitmap.Height(), static_cast<qsizetype>(bitmap.Stride()),
                QImage::Format_BGR888);
}

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace velkast
