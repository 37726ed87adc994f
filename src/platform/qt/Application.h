#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>
#include <exception>
#include <stdexcept>
#include <utility>

namespace velkast {

// The application's title: the program file's name without its folder, cut before its
// first full stop, every letter after the first in lower case ("velkast").
QString ApplicationTitle();
// The title made from a program file's path by the rule above.
QString TitleFromFileName(const QString& path);
// The error display's text: the message, with a full stop added when its last
// character's code is greater than that of the full stop.
QString ErrorDisplayText(const QString& message);
// The application's error display: a modal box with ErrorDisplayText, the application's
// title, the error icon and one OK button.
// An error that carries a detail (EShownError), the reason beneath a file error's own
// text, shows it beneath the message.
void ShowException(const std::exception& error);
void ShowErrorMessage(const QString& message, const QString& detail = {});

// An error whose message the error display shows with a detail beneath it.
class EShownError : public std::runtime_error {
 public:
  EShownError(const std::string& message, QString detail) : std::runtime_error(message), detail_(std::move(detail)) {}
  const QString& Detail() const noexcept { return detail_; }

 private:
  QString detail_;
};

// Why a save failed, as a sentence to show beneath the windows' own text: the system's
// reason (or ours), and "The old file was damaged." where a file written in place lost its
// old content.
QString SaveFailureDetail(const std::exception& error);

// Runs an event handler; an exception that escapes it ends the handler and is shown by
// the error display, and the event loop goes on.
template <class Handler>
void Guarded(Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
  } catch (const std::exception& error) {
    ShowException(error);
  } catch (...) {
    ShowErrorMessage(QStringLiteral("Unknown error"));
  }
}

// The application's main window; message boxes and dialogs that no other window owns
// belong to it.
void SetMainForm(QWidget* form);
QWidget* MainForm();
// The window a message box or dialog opened now belongs to and is centred on: the modal
// window on top, else the active window, else the main window.
QWidget* DialogOwner();
// Makes the window of `owner` the active one again once a dialog it owns has closed, so
// the keyboard goes on where the user left it.
void Reactivate(QWidget* owner);

// Shows the wait cursor over the program's windows for as long as it lives. Scoped
// around work on a large picture, so it is gone before any message box or dialog.
class TBusyCursor {
 public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
  // For work whose result a window shows: the wait cursor then lasts, beyond this
  // object, until that window has painted for the first time since (or is hidden).
  void EndWhenPainted(QWidget* window);

 private:
  bool ended_ = false;
};

// Makes every QSettings of the program read and write nothing, so that the toolkit keeps
// no state between runs and writes no file. The application object does it at its start.
void KeepNoSettings();

// The application object: also routes exceptions that escape any event to the error
// display, and keeps no settings.
class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace velkast
