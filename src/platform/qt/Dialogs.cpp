#include "platform/qt/Dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace velkast {

void MessageDlg(const QString& text, TMsgDlgType type) {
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
  QMessageBox box(kind.icon, QString::fromLatin1(kind.caption), text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

}  // namespace velkast
