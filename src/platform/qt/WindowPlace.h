#pragma once

#include <QPoint>
#include <QWidget>

namespace velkast {

// Puts the window's frame (title bar and border included) with its top-left corner at
// `topLeft` for its first showing. A window manager frames a window only once it is
// mapped, so the place is set right as soon as the frame is known.
void PlaceFrameAt(QWidget* window, QPoint topLeft);
// Puts the window's frame in the middle of the frame of `over`, within the screen.
void CentreOver(QWidget* window, const QWidget* over);
// Puts a window in the middle of the available area of its screen.
void CentreOnScreen(QWidget* window);

}  // namespace velkast
