#include "platform/qt/WindowPlace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "platform/qt/X11Frame.h"

namespace velkast {

QPoint FittedFramePlace(QPoint wanted, QSize frame, const QRect& area) {
  // The far edge is pulled in first, so a frame larger than the area keeps its near edge.
  const auto fit = [](int at, int length, int first, int extent) {
    return std::max(first, std::min(at, first + extent - length));
  };
  return {fit(wanted.x(), frame.width(), area.x(), area.width()),
          fit(wanted.y(), frame.height(), area.y(), area.height())};
}

QPoint CentredFramePlace(const QRect& around, QSize frame, const QRect& area) {
  const QPoint centred(around.x() + (around.width() - frame.width()) / 2,
                       around.y() + (around.height() - frame.height()) / 2);
  return FittedFramePlace(centred, frame, area);
}

QRect AvailableArea(const QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

namespace {

// The layout's pixels to the device's: the scale factor of the window's screen.
qreal Ratio(const QWidget* window) {
  return window->windowHandle() ? window->windowHandle()->devicePixelRatio() : window->devicePixelRatioF();
}

QRect Scaled(const QRect& r, qreal ratio) {
  return QRect(qRound(r.x() * ratio), qRound(r.y() * ratio), qRound(r.width() * ratio), qRound(r.height() * ratio));
}

const QString kPlacerName = QStringLiteral("velkast-frame-placer");

// Places the window's frame at its next showing: before the window is mapped, from the
// frame its window manager announces, and once it is on screen checks the frame it got,
// moving it where the window manager put it elsewhere. Then it goes away.
//
// Under X11 the frame is placed in device pixels, its extents taken as the window manager
// gives them, and the place is rounded once, where the layout's pixels are scaled: so at
// a scale factor of 2 a frame wanted at (193, 106) lands at (386, 212). Elsewhere the
// toolkit places it, in the layout's pixels, from the frame it reports.
class FramePlacer : public QObject {
 public:
  // The frame's top-left corner for a frame of `frame` size in `area`, both in the units
  // that `scale` takes the layout's pixels to.
  using Place = std::function<QPoint(QSize frame, const QRect& area, qreal scale)>;

  FramePlacer(QWidget* window, Place place) : QObject(window), window_(window), place_(std::move(place)) {
    for (QObject* earlier : window->findChildren<QObject*>(kPlacerName, Qt::FindDirectChildrenOnly)) delete earlier;
    setObjectName(kPlacerName);
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (busy_) return false;
    busy_ = true;
    switch (event->type()) {
      case QEvent::Show:
        if (!shown_) PlaceBeforeMapping();
        shown_ = true;
        break;
      case QEvent::Move:
      case QEvent::Resize:
        if (shown_) Check();
        break;
      case QEvent::Paint:
      case QEvent::WindowActivate:
        // On screen: the last look.
        if (shown_ && Check()) Finish();
        break;
      case QEvent::Hide:
        if (shown_) Finish();
        break;
      default:
        break;
    }
    busy_ = false;
    return false;
  }

 private:
  void PlaceBeforeMapping() {
    const QSize size = window_->size();
    if ((deviceFrame_ = RequestedFrame(window_))) {
      const qreal ratio = Ratio(window_);
      const QSize device = Scaled(QRect(QPoint(), size), ratio).size().grownBy(*deviceFrame_);
      const QPoint at = place_(device, Scaled(AvailableArea(window_), ratio), ratio);
      const QPoint client = at + QPoint(deviceFrame_->left(), deviceFrame_->top());
      // Through the toolkit, the client area's place (which the window manager keeps as
      // the client's, not the frame's) to the nearest layout pixel; then exactly.
      window_->setGeometry(QRect((QPointF(client) / ratio).toPoint(), size));
      MoveClient(window_, client);
      return;
    }
    const QRect frame = window_->frameGeometry();
    const QRect client = window_->geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    const QPoint at = place_(size.grownBy(margins), AvailableArea(window_), 1);
    const QRect placed(at + QPoint(margins.left(), margins.top()), size);
    if (window_->geometry() != placed) window_->setGeometry(placed);
  }

  // False while the window manager has not framed the window yet.
  bool Check() {
    if (!window_->isVisible()) return false;
    if (deviceFrame_) return CheckDevice();
    const QRect frame = window_->frameGeometry();
    if (frame == window_->geometry()) return false;
    const QPoint at = place_(frame.size(), AvailableArea(window_), 1);
    if (frame.topLeft() != at) window_->move(at);
    return true;
  }

  bool CheckDevice() {
    const std::optional<QMargins> frame = AnnouncedFrame(window_);
    const std::optional<QPoint> client = ClientPlace(window_);
    if (!frame || !client || window_->frameGeometry() == window_->geometry()) return false;
    const qreal ratio = Ratio(window_);
    const QSize device = Scaled(QRect(QPoint(), window_->size()), ratio).size().grownBy(*frame);
    const QPoint at = place_(device, Scaled(AvailableArea(window_), ratio), ratio);
    const QPoint wanted = at + QPoint(frame->left(), frame->top());
    if (*client != wanted) MoveClient(window_, wanted);
    return true;
  }

  void Finish() {
    window_->removeEventFilter(this);
    deleteLater();
  }

  QWidget* window_;
  Place place_;
  std::optional<QMargins> deviceFrame_;  // under X11, as the window manager announced it
  bool shown_ = false;
  bool busy_ = false;
};

}  // namespace

void PlaceFrameAt(QWidget* window, QPoint topLeft) {
  // Also before the window exists, for platforms that place it without the placer's help.
  window->move(topLeft);
  new FramePlacer(window, [topLeft](QSize frame, const QRect& area, qreal scale) {
    return FittedFramePlace(QPoint(qRound(topLeft.x() * scale), qRound(topLeft.y() * scale)), frame, area);
  });
}

void CentreOver(QWidget* window, const QWidget* over) {
  new FramePlacer(window, [over = QPointer<const QWidget>(over)](QSize frame, const QRect& area, qreal scale) {
    return CentredFramePlace(over ? Scaled(over->frameGeometry(), scale) : area, frame, area);
  });
}

void CentreOnScreen(QWidget* window) {
  new FramePlacer(window, [](QSize frame, const QRect& area, qreal) { return CentredFramePlace(area, frame, area); });
}

}  // namespace velkast
