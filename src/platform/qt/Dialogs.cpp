#include "platform/qt/Dialogs.h"

#include <QMessageBox>
#include <QPointer>

#include "platform/qt/Application.h"
#include "platform/qt/Forms.h"

namespace velkast {

TMessageBox::TMessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons,
                         QWidget* owner)
    : QMessageBox(icon, title, text, buttons, owner) {
  setFont(WindowFont());
}

void MessageDlg(const QString& text, TMsgDlgType type, const QString& detail) {
  struct Kind {
    const char* caption;
    QMessageBox::Icon icon;
  };
  static constexpr Kind kKinds[] = {
      {"Warning", QMessageBox::Warning},
      {"Error", QMessageBox::Critical},
      {"Information", QMessageBox::Information},
  };
  const Kind& kind = kKinds[static_cast<int>(type)];
  const QPointer<QWidget> owner = DialogOwner();
  TMessageBox box(kind.icon, QString::fromLatin1(kind.caption), text, QMessageBox::Ok, owner);
  box.setInformativeText(detail);
  box.exec();
  Reactivate(owner);
}

}  // namespace velkast
