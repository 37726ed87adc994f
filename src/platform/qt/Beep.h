#pragma once

#include <functional>

namespace velkast {

// Every beep the program makes goes through here: the toolkit's beep, or in tests a
// function that counts it instead.
using BeepFunction = std::function<void()>;

void Beep();
// Installs f (an empty function restores the toolkit's beep); returns the one it replaces.
BeepFunction SetBeepFunction(BeepFunction f);

}  // namespace velkast
