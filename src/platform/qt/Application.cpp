#include "platform/qt/Application.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <new>

#include "platform/bitmap/TBitmap.h"
#include "platform/file/File.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/LatencyLog.h"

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

namespace {
QPointer<QWidget>& MainFormPointer() {
  static QPointer<QWidget> form;
  return form;
}
}  // namespace

void SetMainForm(QWidget* form) { MainFormPointer() = form; }

QWidget* MainForm() { return MainFormPointer().data(); }

QWidget* DialogOwner() {
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
  // Under a window manager the window beneath a dialog that has just closed becomes
  // active only later; until then the active window is none, or one already hidden
  // (such as a dialog's completion list).
  QWidget* active = QApplication::activeWindow();
  if (active && active->isVisible() && active->windowType() != Qt::Popup) return active;
  return MainForm();
}

void Reactivate(QWidget* owner) {
  if (!owner) return;
  QWidget* window = owner->window();
  if (window->isVisible() && QApplication::activeWindow() != window) window->activateWindow();
}

TBusyCursor::TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

TBusyCursor::~TBusyCursor() {
  if (!ended_) QApplication::restoreOverrideCursor();
}

namespace {
// Ends a wait cursor once its window has painted: right after the paint, when the event
// loop next handles posted events; at once if the window is hidden first.
class EndOnPaint : public QObject {
 public:
  explicit EndOnPaint(QWidget* window) : QObject(window) { window->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && !posted_) {
      posted_ = true;
      QMetaObject::invokeMethod(this, [this] { End(); }, Qt::QueuedConnection);
    } else if (e->type() == QEvent::Hide) {
      End();
    }
    return false;
  }
  ~EndOnPaint() override {
    if (!ended_) QApplication::restoreOverrideCursor();
  }

 private:
  void End() {
    if (ended_) return;
    ended_ = true;
    QApplication::restoreOverrideCursor();
    deleteLater();
  }
  bool posted_ = false;
  bool ended_ = false;
};
}  // namespace

void TBusyCursor::EndWhenPainted(QWidget* window) {
  if (ended_ || !window) return;
  ended_ = true;
  new EndOnPaint(window);
}

void ShowErrorMessage(const QString& message, const QString& detail) {
  const QPointer<QWidget> owner = DialogOwner();
  TMessageBox box(QMessageBox::Critical, ApplicationTitle(), ErrorDisplayText(message), QMessageBox::Ok, owner);
  box.setInformativeText(detail);
  box.exec();
  Reactivate(owner);
}

void ShowException(const std::exception& error) {
  // std::bad_alloc's own text means nothing to a person.
  if (dynamic_cast<const std::bad_alloc*>(&error)) {
    ShowErrorMessage(QStringLiteral("There is not enough memory to complete the command."));
    return;
  }
  const auto* shown = dynamic_cast<const EShownError*>(&error);
  ShowErrorMessage(QString::fromUtf8(error.what()), shown ? shown->Detail() : QString());
}

QString SaveFailureDetail(const std::exception& error) {
  const auto sentence = [](const std::string& reason) {
    QString text = QString::fromUtf8(reason);
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return ErrorDisplayText(text);
  };
  if (const auto* file = dynamic_cast<const EFileError*>(&error)) {
    QString detail = sentence(file->Reason());
    if (file->OldLost()) detail += QStringLiteral(" The old file was damaged.");
    return detail;
  }
  if (const auto* picture = dynamic_cast<const EBitmapError*>(&error)) return sentence(picture->Reason());
  if (dynamic_cast<const std::bad_alloc*>(&error)) return sentence("there is not enough memory to complete the command");
  return sentence(error.what());
}

void KeepNoSettings() {
  // Qt's file dialog stores its history, last folder and column layout through QSettings
  // (~/.config/QtProject.conf, or /.config when HOME is unset) and reads them back at
  // the next start. Settings are looked for under /dev/null, where no file can be read
  // or made, so each run starts afresh and leaves nothing behind.
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
      QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  KeepNoSettings();
  StartLatencyLog();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  LatencyBeforeEvent(receiver, event);
  bool handled = false;
  Guarded([&] { handled = QApplication::notify(receiver, event); });
  LatencyAfterEvent(receiver, event);
  return handled;
}

}  // namespace velkast
