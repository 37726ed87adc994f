#include "support/ModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>

namespace velkast::test {

namespace {
const char* const kSeen = "velkast_test_seen";
}

ModalDriver::ModalDriver() {
  timer_.setInterval(5);
  connect(&timer_, &QTimer::timeout, this, &ModalDriver::Poll);
  timer_.start();
}

ModalDriver::~ModalDriver() { timer_.stop(); }

ModalDriver& ModalDriver::Then(Action action) {
  actions_.push_back(std::move(action));
  return *this;
}

void ModalDriver::Poll() {
  QWidget* w = QApplication::activeModalWidget();
  if (!w || !w->isVisible() || w->property(kSeen).toBool()) return;
  w->setProperty(kSeen, true);
  w->installEventFilter(this);
  if (auto* box = qobject_cast<QMessageBox*>(w)) boxes.push_back({box->windowTitle(), box->text(), box->icon()});
  if (actions_.empty()) {
    unexpected.push_back(QString::fromLatin1(w->metaObject()->className()));
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    return;
  }
  Action next = std::move(actions_.front());
  actions_.pop_front();
  // The action runs once this poll has returned: a timer never fires again inside its own
  // handler, so a modal window that the action opens (a dialog behind a button, a question
  // behind a dialog's accept) could otherwise never be served and would wait forever.
  QTimer::singleShot(0, this, [next = std::move(next), target = QPointer<QWidget>(w)] {
    if (target) next(target.data());
  });
}

bool ModalDriver::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Hide) {
    watched->setProperty(kSeen, false);
    watched->removeEventFilter(this);
  }
  return false;
}

ModalDriver::Action ModalDriver::PressOk() {
  return [](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box && box->button(QMessageBox::Ok)) {
      box->button(QMessageBox::Ok)->click();
    } else if (auto* d = qobject_cast<QDialog*>(w)) {
      d->accept();
    }
  };
}

ModalDriver::Action ModalDriver::Accept() {
  return [](QWidget* w) {
    if (auto* d = qobject_cast<QDialog*>(w)) d->accept();
  };
}

ModalDriver::Action ModalDriver::Reject() {
  return [](QWidget* w) {
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
  };
}

ModalDriver::Action ModalDriver::ChooseFile(const QString& path) {
  return [path](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    if (!d) {
      if (auto* other = qobject_cast<QDialog*>(w)) other->reject();
      return;
    }
    if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(path);
    static_cast<QDialog*>(d)->accept();  // QFileDialog::accept is protected; still dispatched to it
  };
}

ModalDriver::Action ModalDriver::CancelFileDialog() { return Reject(); }

}  // namespace velkast::test
