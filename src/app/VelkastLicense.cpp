#include "app/VelkastLicense.h"

namespace velkast {

TLicenseForm* LicenseForm = nullptr;

namespace {

// Laid out like the help text.
constexpr const char* kLicenseText = R"(
   Velkast is provided "as is", without warranty of any
kind, express or implied, including but not limited to the
warranties of merchantability, fitness for a particular
purpose and non-infringement. The whole risk as to the
quality and performance of the program is with you. In
no event shall the authors be liable for any claim,
damages or other liability arising from the use of the
program, nor for any message that is hidden with it, lost
or found.

   You may use Velkast and pass it on under these
conditions:

1)  You may use the program free of charge, privately
    or at work, on as many computers as you like.

2)  You may give copies of the program to others, free
    of charge, provided that this text goes with every
    copy unchanged.

3)  You may not sell the program or charge for passing
    it on, except for the cost of the medium that carries it.

4)  You alone are responsible for the messages you
    hide and for the bitmaps you send; respect the law
    and the rights of others.

   Using or passing on the program means that you
accept these conditions.

   Velkast Version 1.0
)";

}  // namespace

QString LicenseText() { return QString::fromUtf8(kLicenseText); }

TLicenseForm::TLicenseForm(QWidget* parent)
    : TTextWindow(parent,
                  {"LicenseForm", "Velkast License", "LicensePanel", "LicenseMemo1", "OKButton", "Conditions of use"},
                  LicenseText()),
      LicensePanel(panel_),
      LicenseMemo1(memo_),
      OKButton(ok_) {}

}  // namespace velkast
