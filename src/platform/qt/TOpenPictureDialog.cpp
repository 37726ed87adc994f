#include "platform/qt/TOpenPictureDialog.h"

#include <QGridLayout>
#include <QImage>
#include <QPixmap>
#include <cstdint>

#include "platform/bitmap/TBitmap.h"
#include "platform/qt/QtBridge.h"

namespace velkast {

namespace {
constexpr int kPreviewSide = 160;
// The largest picture the preview decodes (a 4096 x 4096 one is 48 MiB): decoding more
// would make moving through a folder wait. The headers are checked before any pixel is
// read, so a larger picture costs no more than its headers.
constexpr std::uint64_t kMaxPreviewBytes = std::uint64_t{48} << 20;
}  // namespace

TOpenPictureDialog::TOpenPictureDialog(QWidget* parent) : TFileDialog(parent) {
  setAcceptMode(QFileDialog::AcceptOpen);
  preview_ = new QLabel(this);
  preview_->setObjectName(QStringLiteral("PicturePreview"));
  preview_->setFixedSize(kPreviewSide + 4, kPreviewSide + 4);
  preview_->setAlignment(Qt::AlignCenter);
  preview_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(preview_, 1, 3, 1, 1, Qt::AlignTop);
  connect(this, &QFileDialog::currentChanged, this, &TOpenPictureDialog::ShowPreview);
  ShowPreview(QString());
}

void TOpenPictureDialog::ShowPreview(const QString& path) {
  if (!path.isEmpty()) {
    try {
      TBitmap bitmap;
      // Only a regular file is read, so a FIFO or a device is never waited on.
      bitmap.LoadFromFile(LocalPath(path), LoadOptions{.maxDecodedBytes = kMaxPreviewBytes});
      if (!bitmap.Empty()) {
        const QImage image = PictureOf(bitmap);
        // Sampled, not smoothed: smoothing a large picture costs more than decoding it.
        const QImage scaled = image.width() <= kPreviewSide && image.height() <= kPreviewSide
                                  ? image.copy()
                                  : image.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio,
                                                 Qt::FastTransformation);
        preview_->setPixmap(QPixmap::fromImage(scaled));
        preview_->setToolTip(QStringLiteral("%1 x %2").arg(bitmap.Width()).arg(bitmap.Height()));
        return;
      }
    } catch (...) {
      // Not a bitmap we can read, or too large to preview: no preview.
    }
  }
  preview_->setPixmap(QPixmap());
  preview_->setToolTip(QString());
  preview_->setText(QStringLiteral("(None)"));
}

}  // namespace velkast
