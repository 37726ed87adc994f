#include "platform/qt/WindowPlace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

namespace velkast {

namespace {

// Waits for the first event after which the window manager's frame is known, then moves
// the frame to its place once and goes away.
class FramePlacer : public QObject {
 public:
  FramePlacer(QWidget* window, QPoint topLeft) : QObject(window), window_(window), topLeft_(topLeft) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Move && type != QEvent::Resize && type != QEvent::Show) return false;
    if (!window_->isVisible() || window_->frameGeometry() == window_->geometry()) return false;
    if (window_->frameGeometry().topLeft() != topLeft_) window_->move(topLeft_);
    window_->removeEventFilter(this);
    deleteLater();
    return false;
  }

 private:
  QWidget* window_;
  QPoint topLeft_;
};

QScreen* ScreenOf(const QWidget* window) {
  return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

// The top-left corner of a box of `size` in the middle of `around`.
QPoint Centred(const QRect& around, QSize size) {
  return {around.x() + (around.width() - size.width()) / 2, around.y() + (around.height() - size.height()) / 2};
}

}  // namespace

void PlaceFrameAt(QWidget* window, QPoint topLeft) {
  // Before the window exists this asks for the frame's place; not every window manager
  // honours that, hence the placer.
  window->move(topLeft);
  new FramePlacer(window, topLeft);
}

void CentreOver(QWidget* window, const QWidget* over) {
  const QSize size = window->frameGeometry().size();
  QPoint topLeft = Centred(over->frameGeometry(), size);
  if (QScreen* screen = ScreenOf(over)) {
    const QRect area = screen->availableGeometry();
    topLeft.setX(qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() + 1 - size.width())));
    topLeft.setY(qBound(area.top(), topLeft.y(), qMax(area.top(), area.bottom() + 1 - size.height())));
  }
  window->move(topLeft);
}

void CentreOnScreen(QWidget* window) {
  if (QScreen* screen = ScreenOf(window)) window->move(Centred(screen->availableGeometry(), window->size()));
}

}  // namespace velkast
