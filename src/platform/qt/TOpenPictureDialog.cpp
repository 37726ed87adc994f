#include "platform/qt/TOpenPictureDialog.h"

#include <QDir>
#include <QGridLayout>
#include <QStandardPaths>
#include <QStringList>
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/bitmap/BmpReader.h"
#include "platform/bitmap/TBitmap.h"
#include "platform/picture/AnyPicture.h"
#include "platform/qt/Application.h"
#include "platform/qt/QtBridge.h"

namespace velkast {

namespace {
constexpr int kPreviewSide = 160;
// The most run-length data a preview reads (uncompressed pictures read only the rows they
// show), and the largest PNG or JPEG picture it decodes: more would make moving through a
// folder wait.
constexpr std::uint64_t kMaxPreviewData = std::uint64_t{48} << 20;
// Reading more than this for a preview shows the wait cursor.
constexpr std::uint64_t kQuickRead = std::uint64_t{4} << 20;
}  // namespace

TOpenPictureDialog::TOpenPictureDialog(QWidget* parent) : TFileDialog(parent) {
  setAcceptMode(QFileDialog::AcceptOpen);
  preview_ = new QLabel(this);
  preview_->setObjectName(QStringLiteral("PicturePreview"));
  preview_->setFixedSize(kPreviewSide + 4, kPreviewSide + 4);
  preview_->setAlignment(Qt::AlignCenter);
  preview_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    grid->addWidget(preview_, 1, 3, 1, 1, Qt::AlignTop);
    // The preview takes none of the file list's room.
    WidenBy(preview_->width() + std::max(0, grid->horizontalSpacing()));
  }
  // Until a picture is opened, where pictures are kept.
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  SetStartFolder(!pictures.isEmpty() && QDir(pictures).exists() ? pictures : QDir::homePath());
  connect(this, &QFileDialog::currentChanged, this, &TOpenPictureDialog::ShowPreview);
  ShowPreview(QString());
}

void TOpenPictureDialog::showEvent(QShowEvent* event) {
  TFileDialog::showEvent(event);
  // The file it starts with is selected without a change of the current file.
  const QStringList selected = selectedFiles();
  ShowPreview(selected.isEmpty() ? QString() : selected.constFirst());
}

namespace {

// The preview's size for a picture of width x height: the picture's own where it fits,
// else scaled into the side keeping its shape, at least 1 x 1.
QSize PreviewSize(int width, int height, int side) {
  return width <= side && height <= side ? QSize(width, height)
                                         : QSize(width, height).scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

}  // namespace

void TOpenPictureDialog::ShowPreview(const QString& path) {
  if (!path.isEmpty()) {
    const qreal ratio = preview_->devicePixelRatioF();
    const int side = static_cast<int>(kPreviewSide * ratio);
    const auto show = [&](const QImage& image, int width, int height) {
      QPixmap pixmap = QPixmap::fromImage(image);
      pixmap.setDevicePixelRatio(ratio);
      preview_->setPixmap(pixmap);
      preview_->setToolTip(QStringLiteral("%1 x %2").arg(width).arg(height));
    };
    try {
      // Only a regular file is read, so a FIFO or a device is never waited on.
      BmpReader reader(LocalPath(path), LoadOptions{});
      const BmpHeader& h = reader.Header();
      if (!reader.Empty() && !(h.Rle() && h.dataBytes > kMaxPreviewData)) {
        // Sampled, not smoothed, into the preview's own pixels (sharp at any scale); only
        // the rows it shows are read.
        const QSize size = PreviewSize(h.width, h.height, side);
        const std::uint64_t reads = h.Rle() ? h.dataBytes : h.rowStride * static_cast<std::uint64_t>(size.height());
        std::optional<TBusyCursor> busy;
        if (reads > kQuickRead) busy.emplace();
        show(PictureOf(reader.DecodeSampled(size.width(), size.height())), h.width, h.height);
        return;
      }
    } catch (const EBitmapError&) {
      // Not a bitmap: a PNG or JPEG picture is decoded whole, up to a size that keeps
      // moving through a folder quick.
      try {
        std::optional<TBusyCursor> busy;
        TBitmap picture;
        LoadPictureFile(LocalPath(path), picture, LoadOptions{.maxDecodedBytes = kMaxPreviewData},
                        [&](TPictureKind kind) {
                          if (kind == TPictureKind::Bmp) throw EBitmapError("not a picture the bitmap reader refused");
                          busy.emplace();
                        });
        const QSize size = PreviewSize(picture.Width(), picture.Height(), side);
        show(PictureOf(picture).scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation), picture.Width(),
             picture.Height());
        return;
      } catch (...) {
        // Not a picture we can read: no preview.
      }
    } catch (...) {
      // Not a file we can read: no preview.
    }
  }
  preview_->setPixmap(QPixmap());
  preview_->setToolTip(QString());
  preview_->setText(QStringLiteral("(None)"));
}

}  // namespace velkast
