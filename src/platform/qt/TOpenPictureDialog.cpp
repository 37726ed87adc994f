#include "platform/qt/TOpenPictureDialog.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QPixmap>

#include "platform/bitmap/TBitmap.h"

namespace velkast {

namespace {
constexpr int kPreviewSide = 160;
// Larger files are not read for the preview, so moving through a folder stays quick.
constexpr qint64 kMaxPreviewFileBytes = qint64{64} << 20;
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
  const QFileInfo info(path);
  if (!path.isEmpty() && info.isFile() && info.size() > 0 && info.size() <= kMaxPreviewFileBytes) {
    try {
      TBitmap bitmap;
      bitmap.LoadFromFile(QFile::encodeName(path).toStdString());
      if (!bitmap.Empty()) {
        const QImage image(bitmap.ScanLine(0), bitmap.Width(), bitmap.Height(),
                           static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888);
        const QImage scaled = image.width() <= kPreviewSide && image.height() <= kPreviewSide
                                  ? image.copy()
                                  : image.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio,
                                                 Qt::SmoothTransformation);
        preview_->setPixmap(QPixmap::fromImage(scaled));
        preview_->setToolTip(QStringLiteral("%1 x %2").arg(bitmap.Width()).arg(bitmap.Height()));
        return;
      }
    } catch (...) {
      // Not a bitmap we can read: no preview.
    }
  }
  preview_->setPixmap(QPixmap());
  preview_->setToolTip(QString());
  preview_->setText(QStringLiteral("(None)"));
}

}  // namespace velkast
