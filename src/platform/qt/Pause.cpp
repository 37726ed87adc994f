#include "platform/qt/Pause.h"

#include <chrono>
#include <thread>
#include <utility>

namespace velkast {
namespace {
PauseFunction& Installed() {
  static PauseFunction f;
  return f;
}
}  // namespace

void Sleep(int milliseconds) {
  if (const PauseFunction& f = Installed()) {
    f(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

PauseFunction SetPauseFunction(PauseFunction f) { return std::exchange(Installed(), std::move(f)); }

}  // namespace velkast
