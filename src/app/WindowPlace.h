#pragma once

#include <QFont>
#include <QWidget>

namespace velkast {

// Puts a window in the middle of the available area of its screen.
void CentreOnScreen(QWidget* window);
// The information windows' font: 8 points at 96 dots per inch.
QFont InformationFont();

}  // namespace velkast
