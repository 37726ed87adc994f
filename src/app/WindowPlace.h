#pragma once

#include <QWidget>

namespace velkast {

// Puts a window in the middle of the available area of its screen.
void CentreOnScreen(QWidget* window);

}  // namespace velkast
