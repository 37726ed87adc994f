#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <chrono>
#include <optional>

class QWidget;

namespace velkast {

// Under X11, the window manager's frame around a top-level window, and the window's place
// in device pixels. The toolkit names places in whole layout pixels, which at a scale
// factor above 1 cannot name every device pixel: a frame placed through it can land a
// pixel off.
//
// Each function returns nullopt (or false) where the program does not run on X11.

// Whether the program's windows are on an X server.
bool OnX11();

// How long a window manager may take to announce a frame before the window is placed
// without it: a busy machine can keep it from running for a while.
inline constexpr std::chrono::milliseconds kFrameAnswerTime{2000};

// The frame (left, top, right, bottom, device pixels) the window manager will put around
// the window, asked of it before the window is mapped: waits for its answer, a change of
// the window's _NET_FRAME_EXTENTS, at most `timeout`. The window manager answers for the
// window as the toolkit has described it so far (its size hints decide whether it gets a
// grip to resize it by). Nullopt when no window manager that answers such requests runs,
// or none answered in time.
std::optional<QMargins> RequestedFrame(QWidget* window, std::chrono::milliseconds timeout = kFrameAnswerTime);
// The frame the window manager has announced for the window, without asking.
std::optional<QMargins> AnnouncedFrame(const QWidget* window);
// Whether a window manager has taken the window in (it has given it a WM_STATE): from
// then on, the frame it announces is the one around the window.
bool WindowManaged(const QWidget* window);
// The window's client area on the screen, in device pixels, as the X server has it now
// (the toolkit's own record can lag behind it by several changes).
std::optional<QRect> ClientArea(const QWidget* window);
// Puts the client area's top-left corner at `place`, in device pixels: before the window
// is mapped, where the window manager then keeps it; after, as a request to the window
// manager.
bool MoveClient(QWidget* window, QPoint place);

}  // namespace velkast
