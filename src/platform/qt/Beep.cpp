#include "platform/qt/Beep.h"

#include <QApplication>
#include <utility>

namespace velkast {
namespace {
BeepFunction& Installed() {
  static BeepFunction f;
  return f;
}
}  // namespace

void Beep() {
  if (const BeepFunction& f = Installed()) {
    f();
    return;
  }
  QApplication::beep();
}

BeepFunction SetBeepFunction(BeepFunction f) { return std::exchange(Installed(), std::move(f)); }

}  // namespace velkast
