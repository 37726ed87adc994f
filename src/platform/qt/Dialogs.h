#pragma once

#include <QString>

namespace velkast {

enum class TMsgDlgType { mtWarning, mtError, mtInformation };

// A modal message box of the given kind: caption "Warning", "Error" or "Information",
// the kind's icon and one OK button; `detail`, where given, stands beneath the text.
// Returns when the user has closed it.
void MessageDlg(const QString& text, TMsgDlgType type, const QString& detail = {});

}  // namespace velkast
