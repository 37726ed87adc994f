#pragma once

#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

#include "platform/qt/Forms.h"

namespace velkast {

// The layout the Help and License windows share: a title bar with only the caption, a
// 313 x 393 text box over a raised 313 x 53 strip holding the default OK button, the one
// way to close the window.
struct TextWindowParts {
  QFrame* panel;
  QPlainTextEdit* memo;
  QPushButton* ok;
};
TextWindowParts BuildTextWindow(TForm* form, const QString& caption, const QString& text, const QString& panelName,
                                const QString& memoName, const QString& okName);

}  // namespace velkast
