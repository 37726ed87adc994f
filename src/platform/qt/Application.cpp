#include "platform/qt/Application.h"

#include <QFileInfo>
#include <QMessageBox>
#include <new>

namespace velkast {

QString TitleFromFileName(const QString& path) {
  QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name;
}

QString ApplicationTitle() {
  QString path = QCoreApplication::applicationFilePath();
  if (path.isEmpty() && !QCoreApplication::arguments().isEmpty()) path = QCoreApplication::arguments().constFirst();
  return TitleFromFileName(path);
}

QString ErrorDisplayText(const QString& message) {
  if (!message.isEmpty() && message.back().unicode() > u'.') return message + QLatin1Char('.');
  return message;
}

void ShowErrorMessage(const QString& message) {
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(), ErrorDisplayText(message),
                  QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

void ShowException(const std::exception& error) {
  // std::bad_alloc's own text means nothing to a person.
  if (dynamic_cast<const std::bad_alloc*>(&error)) {
    ShowErrorMessage(QStringLiteral("There is not enough memory to complete the command."));
    return;
  }
  ShowErrorMessage(QString::fromUtf8(error.what()));
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  Guarded([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace velkast
