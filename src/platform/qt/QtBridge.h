#pragma once

#include <QImage>
#include <QString>
#include <string>

namespace velkast {

class TBitmap;

// The picture a bitmap holds, as Qt draws it, without a copy of its pixels: it is valid
// while the bitmap lives unchanged. An empty bitmap gives a null image.
QImage PictureOf(const TBitmap& bitmap);

// A file name the user chose, as the bytes the system's calls take.
std::string LocalPath(const QString& path);

}  // namespace velkast
