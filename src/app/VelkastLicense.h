#pragma once

#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/qt/Forms.h"

namespace velkast {

class TLicenseForm : public TForm {
  Q_OBJECT
 public:
  explicit TLicenseForm(QWidget* parent = nullptr);

  QFrame* LicensePanel;
  QPlainTextEdit* LicenseMemo1;
  QPushButton* OKButton;
};

extern TLicenseForm* LicenseForm;

}  // namespace velkast
