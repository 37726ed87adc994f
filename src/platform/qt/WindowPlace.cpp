#include "platform/qt/WindowPlace.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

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

template <class Reply>
using XReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
XReply<Reply> Take(Reply* reply) {
  return XReply<Reply>(reply, &std::free);
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  const auto reply = Take(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::char_traits<char>::length(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The window manager's frame of the window as it has announced it, left, top, right, bottom.
std::optional<QMargins> AnnouncedFrame(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents) {
  const auto reply =
      Take(xcb_get_property_reply(c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16) return std::nullopt;
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]), static_cast<int>(v[3]));
}

bool Supports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t what) {
  const xcb_atom_t supported = Atom(c, "_NET_SUPPORTED");
  const auto reply =
      Take(xcb_get_property_reply(c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
  if (!reply || reply->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  const int n = xcb_get_property_value_length(reply.get()) / 4;
  return std::find(atoms, atoms + n, what) != atoms + n;
}

// The frame an X11 window manager will put around the window, in device pixels, asked of
// it before the window is mapped. Until it is mapped the toolkit cannot know it, and
// without it the window manager puts the window itself where its frame belongs.
std::optional<QMargins> WindowManagerFrame(QWidget* window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const auto tree = Take(xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr));
  if (!tree) return std::nullopt;
  const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
  if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE || !Supports(c, tree->root, request)) return std::nullopt;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = request;
  xcb_send_event(c, 0, tree->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c);
  // The answer is a property the window manager sets; it comes within a few milliseconds,
  // but a busy machine can keep the window manager from running for much longer, and
  // without it the frame would land where the window belongs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  do {
    if (auto frame = AnnouncedFrame(c, id, extents)) return frame;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

// The frame the window will have, in the layout's pixels.
QMargins ExpectedFrame(QWidget* window) {
  if (const std::optional<QMargins> device = WindowManagerFrame(window)) {
    const qreal ratio = window->windowHandle() ? window->windowHandle()->devicePixelRatio() : 1.0;
    return QMargins(qRound(device->left() / ratio), qRound(device->top() / ratio), qRound(device->right() / ratio),
                    qRound(device->bottom() / ratio));
  }
  const QRect frame = window->frameGeometry();
  const QRect client = window->geometry();
  return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                  frame.bottom() - client.bottom());
}

const QString kPlacerName = QStringLiteral("velkast-frame-placer");

// Places the window's frame at its next showing: before the window is mapped from the
// frame its window manager announces, and once it is on screen checks the frame it got,
// moving it where the window manager put it elsewhere. Then it goes away.
class FramePlacer : public QObject {
 public:
  using Place = std::function<QPoint(QSize frame, const QRect& area)>;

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
    const QMargins frame = ExpectedFrame(window_);
    const QSize size = window_->size();
    const QPoint at = place_(size.grownBy(frame), AvailableArea(window_));
    const QRect client(at + QPoint(frame.left(), frame.top()), size);
    if (window_->geometry() != client) window_->setGeometry(client);
  }

  // False while the window manager has not framed the window yet.
  bool Check() {
    if (!window_->isVisible()) return false;
    const QRect frame = window_->frameGeometry();
    if (frame == window_->geometry()) return false;
    const QPoint at = place_(frame.size(), AvailableArea(window_));
    if (frame.topLeft() != at) window_->move(at);
    return true;
  }

  void Finish() {
    window_->removeEventFilter(this);
    deleteLater();
  }

  QWidget* window_;
  Place place_;
  bool shown_ = false;
  bool busy_ = false;
};

}  // namespace

void PlaceFrameAt(QWidget* window, QPoint topLeft) {
  // Also before the window exists, for platforms that place it without the placer's help.
  window->move(topLeft);
  new FramePlacer(window, [topLeft](QSize frame, const QRect& area) { return FittedFramePlace(topLeft, frame, area); });
}

void CentreOver(QWidget* window, const QWidget* over) {
  new FramePlacer(window, [over = QPointer<const QWidget>(over)](QSize frame, const QRect& area) {
    return CentredFramePlace(over ? over->frameGeometry() : area, frame, area);
  });
}

void CentreOnScreen(QWidget* window) {
  new FramePlacer(window, [](QSize frame, const QRect& area) { return CentredFramePlace(area, frame, area); });
}

}  // namespace velkast
