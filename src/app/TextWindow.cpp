#include "app/TextWindow.h"

#include "app/Art.h"
#include "app/WindowPlace.h"

namespace velkast {

TextWindowParts BuildTextWindow(TForm* form, const QString& caption, const QString& text, const QString& panelName,
                                const QString& memoName, const QString& okName) {
  form->setWindowTitle(caption);
  form->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // No close box and no Cancel button: only OK closes the window.
  form->SetCloseBox(false);
  form->SetCancelOnEscape(false);
  form->SetFixedClientSize(313, 453);
  form->setFont(InformationFont());
  // Carried, never shown: the title bar has no system menu.
  form->setWindowIcon(QIcon(Picture(QStringLiteral("padlock"))));

  TextWindowParts parts{};
  parts.memo = new QPlainTextEdit(form);
  parts.memo->setObjectName(memoName);
  parts.memo->setGeometry(0, 0, 313, 393);
  parts.memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  parts.memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  parts.memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  parts.memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  parts.memo->setTabChangesFocus(true);
  parts.memo->setFocusPolicy(Qt::StrongFocus);
  parts.memo->setPlainText(text);

  parts.panel = new QFrame(form);
  parts.panel->setObjectName(panelName);
  parts.panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  parts.panel->setGeometry(0, 400, 313, 53);

  parts.ok = new QPushButton(ButtonGlyph(QStringLiteral("ok")), QStringLiteral("OK"), parts.panel);
  parts.ok->setObjectName(okName);
  parts.ok->setGeometry(120, 16, 75, 25);
  parts.ok->setDefault(true);
  parts.ok->setAutoDefault(true);
  QObject::connect(parts.ok, &QPushButton::clicked, form, [form] { form->done(mrOk); });

  QWidget::setTabOrder(parts.ok, parts.memo);
  QWidget::setTabOrder(parts.memo, parts.ok);
  parts.ok->setFocus();
  return parts;
}

}  // namespace velkast
