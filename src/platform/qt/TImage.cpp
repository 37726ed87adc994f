#include "platform/qt/TImage.h"

#include <QPainter>

namespace velkast {

TImage::TImage(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void TImage::SetPicture(const QPixmap& picture) {
  picture_ = picture;
  update();
}

QImage& TImage::Canvas() {
  if (!canvas_) {
    canvas_ = std::make_unique<QImage>(size(), QImage::Format_RGB32);
    canvas_->fill(Qt::white);
  }
  return *canvas_;
}

void TImage::FillRect(const QRect& rect, QColor colour) {
  QImage& canvas = Canvas();
  QPainter painter(&canvas);
  painter.fillRect(rect.intersected(canvas.rect()), colour);
  update();
}

void TImage::StretchDraw(const QRect& rect, const QImage& picture) {
  QPainter painter(&Canvas());
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(rect, picture);
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  if (!canvas_ && picture_.isNull()) return;
  QPainter painter(this);
  if (canvas_) painter.drawImage(0, 0, *canvas_);
  if (!picture_.isNull()) painter.drawPixmap(0, 0, picture_);
}

}  // namespace velkast
