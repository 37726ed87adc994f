#pragma once

#include <functional>

namespace velkast {

// Every pause the program makes goes through here. The program sleeps, blocking the
// user-interface thread; tests install a function that records the pause instead.
using PauseFunction = std::function<void(int milliseconds)>;

void Sleep(int milliseconds);
// Installs f (an empty function restores the real sleep); returns the one it replaces.
PauseFunction SetPauseFunction(PauseFunction f);

}  // namespace velkast
