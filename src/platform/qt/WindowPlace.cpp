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

QMargins Scaled(const QMargins& m, qreal ratio) {
  return QMargins(qRound(m.left() * ratio), qRound(m.top() * ratio), qRound(m.right() * ratio),
                  qRound(m.bottom() * ratio));
}

const QString kPlacerName = QStringLiteral("velkast-frame-placer");

// The units a frame's place is worked out in: the layout's pixels scaled by `scale`; under
// X11 (`device`) the device's, with frames as the window manager announces them.
struct Units {
  qreal scale = 1;
  bool device = false;
};

// The frame the toolkit reports around the window, in the layout's pixels.
QMargins ToolkitFrame(const QWidget* window) {
  const QRect frame = window->frameGeometry();
  const QRect client = window->geometry();
  return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
          frame.bottom() - client.bottom()};
}

// The frame of `window` on the screen, in `units`.
QRect FrameOf(const QWidget* window, const Units& units) {
  if (units.device) {
    const std::optional<QRect> client = ClientArea(window);
    const std::optional<QMargins> frame = AnnouncedFrame(window);
    if (client && frame) return client->marginsAdded(*frame);
  }
  return Scaled(window->frameGeometry(), units.scale);
}

// Places the window's frame at its next showing: before the window is mapped, from the
// frame its window manager announces, and once the window manager has taken it in checks
// the frame it got, moving it where it stands elsewhere. Then it goes away.
//
// Under X11 the frame is placed in device pixels, its extents taken as the window manager
// gives them, and the place is rounded once, where the layout's pixels are scaled: so at
// a scale factor of 2 a frame wanted at (193, 106) lands at (386, 212). Its check reads
// the window's place and size from the X server, as they are, not as the toolkit last
// heard of them. Elsewhere the toolkit places it, in the layout's pixels, from the frame
// it reports.
class FramePlacer : public QObject {
 public:
  // The frame's top-left corner for a frame of `frame` size in `area`, both in `units`.
  using Place = std::function<QPoint(QSize frame, const QRect& area, const Units& units)>;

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
    if ((x11_ = OnX11())) {
      // Unanswered, the window stands as if unframed until its window manager takes it in.
      const QMargins frame = RequestedFrame(window_).value_or(QMargins());
      const qreal ratio = Ratio(window_);
      const QPoint client = DeviceClientPlace(Scaled(QRect(QPoint(), size), ratio).size(), frame);
      // Through the toolkit, the client area's place (which the window manager keeps as
      // the client's, not the frame's) to the nearest layout pixel; then exactly.
      window_->setGeometry(QRect((QPointF(client) / ratio).toPoint(), size));
      MoveClient(window_, client);
      return;
    }
    const QMargins margins = ToolkitFrame(window_);
    const QPoint at = place_(size.grownBy(margins), AvailableArea(window_), Units{});
    const QRect placed(at + QPoint(margins.left(), margins.top()), size);
    if (window_->geometry() != placed) window_->setGeometry(placed);
  }

  // Where the client area of `client` size stands in a frame of `frame`, in device pixels.
  QPoint DeviceClientPlace(QSize client, const QMargins& frame) const {
    const Units units{Ratio(window_), true};
    const QPoint at = place_(client.grownBy(frame), Scaled(AvailableArea(window_), units.scale), units);
    return at + QPoint(frame.left(), frame.top());
  }

  // False while the window manager has not taken the window in yet.
  bool Check() {
    if (!window_->isVisible()) return false;
    if (x11_) return CheckDevice();
    const QRect frame = window_->frameGeometry();
    if (frame == window_->geometry()) return false;
    const QPoint at = place_(frame.size(), AvailableArea(window_), Units{});
    if (frame.topLeft() != at) window_->move(at);
    return true;
  }

  bool CheckDevice() {
    if (!WindowManaged(window_)) return false;
    const std::optional<QRect> client = ClientArea(window_);
    if (!client) return false;
    // A window manager that announces no frame: the one the toolkit found.
    const QMargins frame = AnnouncedFrame(window_).value_or(Scaled(ToolkitFrame(window_), Ratio(window_)));
    const QPoint wanted = DeviceClientPlace(client->size(), frame);
    if (client->topLeft() != wanted) MoveClient(window_, wanted);
    return true;
  }

  void Finish() {
    window_->removeEventFilter(this);
    deleteLater();
  }

  QWidget* window_;
  Place place_;
  bool x11_ = false;
  bool shown_ = false;
  bool busy_ = false;
};

}  // namespace

void PlaceFrameAt(QWidget* window, QPoint topLeft) {
  // Also before the window exists, for platforms that place it without the placer's help.
  window->move(topLeft);
  new FramePlacer(window, [topLeft](QSize frame, const QRect& area, const Units& units) {
    return FittedFramePlace(QPoint(qRound(topLeft.x() * units.scale), qRound(topLeft.y() * units.scale)), frame,
                            area);
  });
}

void CentreOver(QWidget* window, const QWidget* over) {
  new FramePlacer(window, [over = QPointer<const QWidget>(over)](QSize frame, const QRect& area, const Units& units) {
    return CentredFramePlace(over ? FrameOf(over, units) : area, frame, area);
  });
}

void CentreOnScreen(QWidget* window) {
  new FramePlacer(window,
                  [](QSize frame, const QRect& area, const Units&) { return CentredFramePlace(area, frame, area); });
}

}  // namespace velkast
