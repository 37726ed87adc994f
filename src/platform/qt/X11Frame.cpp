#include "platform/qt/X11Frame.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace velkast {
namespace {

template <class Reply>
using XReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
XReply<Reply> Take(Reply* reply) {
  return XReply<Reply>(reply, &std::free);
}

// The toolkit's connection: requests on it are ordered with the toolkit's own (the map of
// a window among them).
xcb_connection_t* ToolkitConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// A connection of our own, for waiting on events the toolkit's reader would take first.
// Made once, to the same display (the toolkit is given no display argument).
xcb_connection_t* OwnConnection() {
  static xcb_connection_t* const own = [] {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
      xcb_disconnect(c);
      return static_cast<xcb_connection_t*>(nullptr);
    }
    return c;
  }();
  return own;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  const auto reply = Take(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::char_traits<char>::length(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::optional<QMargins> ReadFrame(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents) {
  const auto reply =
      Take(xcb_get_property_reply(c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16) return std::nullopt;
  // Announced as left, right, top, bottom.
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

xcb_window_t Root(xcb_connection_t* c, xcb_window_t window) {
  const auto tree = Take(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
  return tree ? tree->root : xcb_window_t{XCB_WINDOW_NONE};
}

// Waits for a change of `property` on `window`, at most until `deadline`; false when none
// came. The events come on `c`, which selected them.
bool AwaitPropertyChange(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                         std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      const bool changed = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                           reinterpret_cast<xcb_property_notify_event_t*>(event)->window == window &&
                           reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == property;
      std::free(event);
      if (changed) return true;
    }
    if (xcb_connection_has_error(c)) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{xcb_get_file_descriptor(c), POLLIN, 0};
    poll(&ready, 1, static_cast<int>(left.count()));
  }
}

}  // namespace

bool OnX11() { return ToolkitConnection() != nullptr; }

std::optional<QMargins> RequestedFrame(QWidget* window, std::chrono::milliseconds timeout) {
  if (!ToolkitConnection()) return std::nullopt;
  xcb_connection_t* c = OwnConnection();
  if (!c) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_window_t root = Root(c, id);
  const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
  if (root == XCB_WINDOW_NONE || request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE || !Supports(c, root, request))
    return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The window manager reads the window's properties when asked. The toolkit's own
  // connection may still hold some of them (the size hints set as the window is laid out
  // for showing): they reach the server, and are in effect, before the question, which
  // goes out on another connection.
  xcb_connection_t* toolkit = ToolkitConnection();
  std::free(xcb_get_input_focus_reply(toolkit, xcb_get_input_focus(toolkit), nullptr));
  // The changes of the window's properties are told to this connection from here on,
  // before the request goes out on it.
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &mask);
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = request;
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c);
  // The answer sets the property, also when it holds the same frame already.
  const bool answered = AwaitPropertyChange(c, id, extents, deadline);
  const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
  xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &none);
  return answered ? ReadFrame(c, id, extents) : std::nullopt;
}

std::optional<QMargins> AnnouncedFrame(const QWidget* window) {
  xcb_connection_t* c = ToolkitConnection();
  if (!c) return std::nullopt;
  return ReadFrame(c, static_cast<xcb_window_t>(window->winId()), Atom(c, "_NET_FRAME_EXTENTS"));
}

bool WindowManaged(const QWidget* window) {
  xcb_connection_t* c = ToolkitConnection();
  if (!c) return false;
  const xcb_atom_t state = Atom(c, "WM_STATE");
  const auto reply = Take(xcb_get_property_reply(
      c, xcb_get_property(c, 0, static_cast<xcb_window_t>(window->winId()), state, state, 0, 1), nullptr));
  return reply && reply->type == state && xcb_get_property_value_length(reply.get()) > 0;
}

std::optional<QRect> ClientArea(const QWidget* window) {
  xcb_connection_t* c = ToolkitConnection();
  if (!c) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const auto size = Take(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
  if (!size) return std::nullopt;
  const auto at =
      Take(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, size->root, 0, 0), nullptr));
  if (!at) return std::nullopt;
  return QRect(at->dst_x, at->dst_y, size->width, size->height);
}

bool MoveClient(QWidget* window, QPoint place) {
  xcb_connection_t* c = ToolkitConnection();
  if (!c) return false;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const std::uint32_t xy[] = {static_cast<std::uint32_t>(place.x()), static_cast<std::uint32_t>(place.y())};
  xcb_configure_window(c, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy);
  xcb_flush(c);
  return true;
}

}  // namespace velkast
