#pragma once

#include <QBasicTimer>

class QTimerEvent;
class QWidget;

namespace velkast {

// The blink of a text box's caret: shown steadily after each focus gain or edit, then on
// and off at half the desktop's cursor flash time while its widget has the focus. The
// widget forwards its timer events to Tick and repaints the caret when Tick says so.
class CaretBlink {
 public:
  explicit CaretBlink(QWidget* owner) : owner_(owner) {}

  // Whether the caret is to be painted now: the widget has the focus and the blink is on.
  bool Visible() const;
  // Shows the caret and starts the blink over; without the focus, or with a flash time of
  // 0 (no blinking), the timer stays off.
  void Restart();
  void Stop() { timer_.stop(); }
  // True when `e` is the blink's tick, which turned the caret on or off.
  bool Tick(const QTimerEvent* e);

 private:
  QWidget* owner_;
  QBasicTimer timer_;
  bool shown_ = true;
};

}  // namespace velkast
