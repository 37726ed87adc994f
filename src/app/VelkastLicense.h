#pragma once

#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

#include "app/TextWindow.h"

namespace velkast {

// The conditions of use, closed with OK. The text can be typed into; what is typed stays
// until the program ends. Centred at its first showing, like the Help window.
class TLicenseForm : public TTextWindow {
  Q_OBJECT
 public:
  explicit TLicenseForm(QWidget* parent = nullptr);

  QFrame* LicensePanel;
  QPlainTextEdit* LicenseMemo1;
  QPushButton* OKButton;
};

extern TLicenseForm* LicenseForm;

// The text the License window starts with: the licence file of the source tree, built
// into the program.
QString LicenseText();

}  // namespace velkast
