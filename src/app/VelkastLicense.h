#pragma once

#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

#include "platform/qt/Forms.h"

namespace velkast {

// The conditions of use, closed with OK. The text can be typed into; what is typed stays
// until the program ends. Centred at its first showing, like the Help window.
class TLicenseForm : public TForm {
  Q_OBJECT
 public:
  explicit TLicenseForm(QWidget* parent = nullptr);
  void setVisible(bool visible) override;

  QFrame* LicensePanel;
  QPlainTextEdit* LicenseMemo1;
  QPushButton* OKButton;

 private:
  bool placed_ = false;
};

extern TLicenseForm* LicenseForm;

// The text the License window starts with.
QString LicenseText();

}  // namespace velkast
