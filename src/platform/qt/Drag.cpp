#include "platform/qt/Drag.h"

#include <utility>

namespace velkast {
namespace {
DragFunction& Installed() {
  static DragFunction f;
  return f;
}
}  // namespace

Qt::DropAction RunDrag(QDrag& drag, Qt::DropActions supported, Qt::DropAction proposed) {
  if (const DragFunction& f = Installed()) return f(drag, supported, proposed);
  return drag.exec(supported, proposed);
}

DragFunction SetDragFunction(DragFunction f) { return std::exchange(Installed(), std::move(f)); }

}  // namespace velkast
