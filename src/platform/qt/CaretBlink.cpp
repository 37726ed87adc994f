#include "platform/qt/CaretBlink.h"

#include <QApplication>
#include <QTimerEvent>
#include <QWidget>

namespace velkast {

bool CaretBlink::Visible() const { return owner_->hasFocus() && shown_; }

void CaretBlink::Restart() {
  shown_ = true;
  const int flash = QApplication::cursorFlashTime();
  if (flash > 0 && owner_->hasFocus())
    timer_.start(flash / 2, owner_);
  else
    timer_.stop();
}

bool CaretBlink::Tick(const QTimerEvent* e) {
  if (e->timerId() != timer_.timerId()) return false;
  shown_ = !shown_;
  return true;
}

}  // namespace velkast
