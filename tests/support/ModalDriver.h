#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

namespace velkast::test {

// Acts on modal windows as a user would. Each time a modal window (message box, file
// dialog, message window) becomes active, the next queued action runs on it. Every
// message box seen is recorded. A modal window with no action waiting is recorded in
// `unexpected` and rejected, so a test fails instead of hanging. An action runs just after
// the driver's poll, so it may itself open further modal windows (they are served too).
class ModalDriver : public QObject {
  Q_OBJECT
 public:
  using Action = std::function<void(QWidget*)>;
  struct Box {
    QString title;
    QString text;
    QMessageBox::Icon icon;
  };

  ModalDriver();
  ~ModalDriver() override;

  ModalDriver& Then(Action action);
  std::size_t Pending() const { return actions_.size(); }

  std::vector<Box> boxes;
  std::vector<QString> unexpected;  // class names of modal windows nobody expected

  // Common actions.
  static Action PressOk();  // a message box's OK button
  static Action Accept();   // any dialog: accept()
  static Action Reject();   // any dialog: reject() (Cancel, close box)
  static Action ChooseFile(const QString& path);  // a QFileDialog: type the name, accept
  static Action CancelFileDialog();
  static Action Do(std::function<void(QWidget*)> f) { return f; }

 private:
  void Poll();
  QTimer timer_;
  std::deque<Action> actions_;

 protected:
  // A handled window that hides is a new showing when it comes back (windows are reused).
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace velkast::test
