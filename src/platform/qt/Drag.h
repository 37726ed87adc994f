#pragma once

#include <QDrag>
#include <functional>

namespace velkast {

// Every drag the program starts goes through here: the platform's drag loop, or in tests
// a function that plays the user's part (the offscreen platform has no drag loop).
using DragFunction = std::function<Qt::DropAction(QDrag& drag, Qt::DropActions supported, Qt::DropAction proposed)>;

Qt::DropAction RunDrag(QDrag& drag, Qt::DropActions supported, Qt::DropAction proposed);
// Installs f (an empty function restores the platform's drag); returns the one it replaces.
DragFunction SetDragFunction(DragFunction f);

}  // namespace velkast
