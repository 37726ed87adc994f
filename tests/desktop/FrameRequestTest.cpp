// Asking an X11 window manager for a window's frame before the window is mapped, and
// placing the window by it in device pixels. Run on a real X server by frame_request.sh:
// without a window manager, where a thread of the test plays one that answers or stays
// silent, and under openbox.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QTest>
#include <QWidget>
#include <QWindow>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <array>
#include <thread>

#include "platform/qt/WindowPlace.h"
#include "platform/qt/X11Frame.h"

namespace velkast {
namespace {

using namespace std::chrono_literals;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return atom;
}

bool WindowManagerRuns() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, Atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr);
  const bool runs = r && xcb_get_property_value_length(r) == 4;
  std::free(r);
  xcb_disconnect(c);
  return runs;
}

// Plays a window manager that says it answers frame requests, on its own connection:
// it takes one request and answers it with `frame` (left, right, top, bottom), or, without
// one, stays silent. It has taken the role once the constructor returns; Stop() ends it
// and tells which window asked.
class FakeWindowManager {
 public:
  explicit FakeWindowManager(std::optional<std::array<std::uint32_t, 4>> frame) : c_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    request_ = Atom(c_, "_NET_REQUEST_FRAME_EXTENTS");
    extents_ = Atom(c_, "_NET_FRAME_EXTENTS");
    const xcb_atom_t supported = Atom(c_, "_NET_SUPPORTED");
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, supported, XCB_ATOM_ATOM, 32, 1, &request_);
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // in effect from here
    stop_ = Atom(c_, "VELKAST_TEST_STOP");
    thread_ = std::thread([this, frame] {
      while (xcb_generic_event_t* e = xcb_wait_for_event(c_)) {
        const bool message = (e->response_type & 0x7f) == XCB_CLIENT_MESSAGE;
        const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
        const bool asked = message && m->type == request_;
        const bool stop = message && m->type == stop_;
        if (asked) asked_ = m->window;
        std::free(e);
        if (stop) return;
        if (!asked) continue;
        if (frame) {
          xcb_change_property(c_, XCB_PROP_MODE_REPLACE, asked_, extents_, XCB_ATOM_CARDINAL, 32, 4, frame->data());
          xcb_flush(c_);
        }
        return;
      }
    });
  }
  xcb_window_t Stop() {
    if (thread_.joinable()) {
      xcb_client_message_event_t message{};
      message.response_type = XCB_CLIENT_MESSAGE;
      message.format = 32;
      message.window = root_;
      message.type = stop_;
      xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<const char*>(&message));
      xcb_flush(c_);
      thread_.join();
    }
    return asked_;
  }
  ~FakeWindowManager() {
    Stop();
    xcb_delete_property(c_, root_, Atom(c_, "_NET_SUPPORTED"));
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    xcb_disconnect(c_);
  }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_ = 0;
  xcb_atom_t request_ = 0;
  xcb_atom_t extents_ = 0;
  xcb_atom_t stop_ = 0;
  xcb_window_t asked_ = 0;
  std::thread thread_;
};

class WithoutWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    if (WindowManagerRuns()) GTEST_SKIP() << "a window manager runs";
    window.resize(200, 100);  // fits below (100, 197) at a scale factor of 2
  }
  QWidget window;
};

TEST_F(WithoutWindowManager, NoFrameIsAskedOfNoOne) {
  EXPECT_EQ(RequestedFrame(&window, 10s), std::nullopt);
}

TEST_F(WithoutWindowManager, TheAnswerIsTheFrameAnnounced) {
  FakeWindowManager wm(std::array<std::uint32_t, 4>{3, 5, 21, 7});
  EXPECT_EQ(RequestedFrame(&window, 10s), QMargins(3, 21, 5, 7));
  EXPECT_EQ(wm.Stop(), window.winId());
}

TEST_F(WithoutWindowManager, AnUnansweredRequestEndsAtTheTimeout) {
  FakeWindowManager wm(std::nullopt);
  EXPECT_EQ(RequestedFrame(&window, 200ms), std::nullopt);
  // The request went out, to the window manager, for this window.
  EXPECT_EQ(wm.Stop(), window.winId());
}

// The frame announced is placed in device pixels: its client area stands exactly the
// frame's left and top extents from where the frame belongs, whatever the scale factor.
TEST_F(WithoutWindowManager, TheWindowIsPlacedByTheAnnouncedFrameInDevicePixels) {
  FakeWindowManager wm(std::array<std::uint32_t, 4>{1, 1, 21, 1});
  PlaceFrameAt(&window, QPoint(100, 197));
  window.show();
  wm.Stop();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const qreal ratio = window.windowHandle()->devicePixelRatio();
  EXPECT_EQ(ClientArea(&window)->topLeft(), QPoint(qRound(100 * ratio) + 1, qRound(197 * ratio) + 21)) << "scale " << ratio;
}

class UnderWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!WindowManagerRuns()) GTEST_SKIP() << "no window manager runs";
  }
};

// The frame the window manager announces before mapping is the one it puts around the
// window once it is on the screen: also for a window made fixed in size (framed without
// a grip to resize it by) just before the question, as laying a window out for showing
// does.
TEST_F(UnderWindowManager, TheFrameAskedForIsTheFrameGiven) {
  for (const bool fixed : {false, true}) {
    SCOPED_TRACE(fixed ? "fixed size" : "resizable");
    QWidget window;
    window.winId();
    if (fixed)
      window.setFixedSize(200, 100);
    else
      window.resize(200, 100);
    const std::optional<QMargins> asked = RequestedFrame(&window);
    ASSERT_TRUE(asked);
    EXPECT_GT(asked->top(), 0);
    PlaceFrameAt(&window, QPoint(100, 197));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return WindowManaged(&window); }));
    EXPECT_EQ(AnnouncedFrame(&window), asked);
    const qreal ratio = window.windowHandle()->devicePixelRatio();
    const QPoint expected(qRound(100 * ratio) + asked->left(), qRound(197 * ratio) + asked->top());
    // The window manager may still move the frame it has just put around the window:
    // wait for the place it settles at.
    (void)QTest::qWaitFor([&] { return ClientArea(&window)->topLeft() == expected; }, 3000);
    EXPECT_EQ(ClientArea(&window)->topLeft(), expected);
  }
}

// The window manager held up while the window is shown: the frame request goes
// unanswered, the window is mapped where it would stand unframed, and once the window
// manager frames it, it moves to where its frame belongs, to the device pixel.
TEST_F(UnderWindowManager, AWindowShownWhileTheWindowManagerIsHeldUpIsPlacedOnceFramed) {
  const char* wm = std::getenv("VELKAST_TEST_WM_PID");
  if (!wm) GTEST_SKIP() << "the window manager's process is not known";
  const pid_t pid = static_cast<pid_t>(std::atoi(wm));
  QWidget window;
  window.setFixedSize(200, 100);
  PlaceFrameAt(&window, QPoint(100, 197));
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  window.show();  // returns once the request has timed out
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const qreal ratio = window.windowHandle()->devicePixelRatio();
  std::optional<QMargins> frame;
  std::optional<QRect> client;
  const bool placed = QTest::qWaitFor(
      [&] {
        frame = AnnouncedFrame(&window);
        client = ClientArea(&window);
        return WindowManaged(&window) && frame && client &&
               client->topLeft() == QPoint(qRound(100 * ratio) + frame->left(), qRound(197 * ratio) + frame->top());
      },
      10000);
  EXPECT_TRUE(placed) << "client at " << (client ? client->x() : -1) << ", " << (client ? client->y() : -1)
                      << "; frame's left and top " << (frame ? frame->left() : -1) << ", "
                      << (frame ? frame->top() : -1) << "; scale " << ratio;
}

}  // namespace
}  // namespace velkast
