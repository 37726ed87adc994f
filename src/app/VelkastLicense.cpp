#include "app/VelkastLicense.h"

#include <QFile>

namespace velkast {

TLicenseForm* LicenseForm = nullptr;

QString LicenseText() {
  QFile file(QStringLiteral(":/license.txt"));
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

TLicenseForm::TLicenseForm(QWidget* parent)
    : TTextWindow(parent,
                  {"LicenseForm", "Velkast License", "LicensePanel", "LicenseMemo1", "OKButton", "Conditions of use"},
                  LicenseText()),
      LicensePanel(panel_),
      LicenseMemo1(memo_),
      OKButton(ok_) {}

}  // namespace velkast
