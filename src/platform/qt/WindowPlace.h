#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace velkast {

// Where a window's frame of `frame` size stands that wants its top-left corner at
// `wanted`: there if the whole frame fits `area`, otherwise moved by the least that makes
// it fit; a frame larger than the area keeps its top-left corner in the area.
QPoint FittedFramePlace(QPoint wanted, QSize frame, const QRect& area);
// The frame of `frame` size centred on `around`, then fitted into `area`.
QPoint CentredFramePlace(const QRect& around, QSize frame, const QRect& area);

// The next showing of the window puts its frame (title bar and border included) with its
// top-left corner at `topLeft`, fitted into the available area of its screen.
void PlaceFrameAt(QWidget* window, QPoint topLeft);
// The next showing puts the window's frame in the middle of the frame of `over`, within
// the available area of the screen.
void CentreOver(QWidget* window, const QWidget* over);
// The next showing puts the window's frame in the middle of the available area of its
// screen.
void CentreOnScreen(QWidget* window);
// The available area of the screen the window is on, or will be shown on.
QRect AvailableArea(const QWidget* window);

}  // namespace velkast
