#pragma once

#include <QMessageBox>
#include <QString>

namespace velkast {

// A message box in the windows' font, whatever font the platform gives its dialogs, so
// that its lines break where the windows' texts were written to break.
class TMessageBox : public QMessageBox {
  Q_OBJECT
 public:
  TMessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons, QWidget* owner);
};

enum class TMsgDlgType { mtWarning, mtError, mtInformation };

// A modal message box of the given kind: caption "Warning", "Error" or "Information",
// the kind's icon and one OK button; `detail`, where given, stands beneath the text.
// Returns when the user has closed it.
void MessageDlg(const QString& text, TMsgDlgType type, const QString& detail = {});

}  // namespace velkast
