#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <source_location>
#include <utility>
#include <vector>

namespace velkast::test {

// Acts on modal windows as a user would. Each time a modal window (message box, file
// dialog, message window) becomes active, the next queued action runs on it, once the
// window is the one the action names. Every message box seen is recorded.
//
// The driver fails the test, and closes the window so that nothing waits forever, when a
// modal window is not the one the next action names (the failure names both), when a
// modal window comes with no action waiting, and, when the driver goes, for every action
// whose window never came. An action runs just after the driver's poll, so it may itself
// open further modal windows (they are served too).
class ModalDriver : public QObject {
  Q_OBJECT
 public:
  using Action = std::function<void(QWidget*)>;
  // A window by the class it is (or inherits, as Qt's meta-object names it) and its title.
  struct Window {
    QString className;
    QString title;
  };
  // An action with the window it is for.
  using Reply = std::pair<Window, Action>;
  struct Box {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QString detail;  // the informative text beneath the text
  };

  ModalDriver();
  ~ModalDriver() override;

  // Queues `action` for the next modal window, which must be `window`.
  ModalDriver& Then(const Window& window, Action action,
                    std::source_location where = std::source_location::current());
  std::size_t Pending() const { return steps_.size(); }

  std::vector<Box> boxes;

  template <class T>
  static Window Of(const QString& title) {
    return {QString::fromLatin1(T::staticMetaObject.className()), title};
  }
  static Window MessageBox(const QString& title) { return Of<QMessageBox>(title); }
  static Window FileDialog(const QString& title);
  // The very window given, by its class and its title.
  static Window The(const QWidget& window);

  // Common actions.
  static Action PressOk();  // a message box's OK button
  static Action PressButton(QMessageBox::StandardButton button);  // a message box's button
  static Action Accept();   // any dialog: accept()
  static Action Reject();   // any dialog: reject() (Cancel, close box)
  static Action ChooseFile(const QString& path);  // a QFileDialog: type the name, accept
  static Action CancelFileDialog();

 private:
  struct Step {
    Window window;
    Action action;
    std::source_location where;
  };
  void Poll();
  QTimer timer_;
  std::deque<Step> steps_;

 protected:
  // A handled window that hides is a new showing when it comes back (windows are reused).
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace velkast::test
