#include "platform/qt/TImage.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <cmath>

namespace velkast {

namespace {

QAccessibleInterface* PictureAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String(TImage::staticMetaObject.className()) && object->isWidgetType())
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
  return nullptr;
}

}  // namespace

TImage::TImage(QWidget* parent) : QWidget(parent) {
  [[maybe_unused]] static const bool accessible = (QAccessible::installFactory(PictureAccessible), true);
  setFocusPolicy(Qt::NoFocus);
}

void TImage::SetPicture(const QPixmap& picture) {
  picture_ = picture;
  update();
}

QImage& TImage::Canvas() {
  if (!canvas_) {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
    canvas_ = std::make_unique<QImage>(pixels, QImage::Format_RGB32);
    canvas_->setDevicePixelRatio(ratio);
    canvas_->fill(Qt::white);
  }
  return *canvas_;
}

void TImage::FillRect(const QRect& rect, QColor colour) {
  QImage& canvas = Canvas();
  QPainter painter(&canvas);
  painter.fillRect(rect.intersected(QRect(QPoint(0, 0), canvas.deviceIndependentSize().toSize())), colour);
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
