#include "support/ModalDriver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <string>

namespace velkast::test {

namespace {

const char* const kSeen = "velkast_test_seen";

std::string Describe(const QString& className, const QString& title) {
  return className.toStdString() + " \"" + title.toStdString() + "\"";
}

std::string Describe(const QWidget* w) {
  return Describe(QString::fromLatin1(w->metaObject()->className()), w->windowTitle());
}

// Closes a window nobody is to act on, so that the test goes on.
void Dismiss(QWidget* w) {
  if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
}

}  // namespace

ModalDriver::ModalDriver() {
  timer_.setInterval(5);
  connect(&timer_, &QTimer::timeout, this, &ModalDriver::Poll);
  timer_.start();
}

ModalDriver::~ModalDriver() {
  timer_.stop();
  for (const Step& step : steps_)
    ADD_FAILURE_AT(step.where.file_name(), static_cast<int>(step.where.line()))
        << "expected " << Describe(step.window.className, step.window.title) << ", which never came";
}

ModalDriver& ModalDriver::Then(const Window& window, Action action, std::source_location where) {
  steps_.push_back({window, std::move(action), where});
  return *this;
}

ModalDriver::Window ModalDriver::FileDialog(const QString& title) { return Of<QFileDialog>(title); }

ModalDriver::Window ModalDriver::The(const QWidget& window) {
  return {QString::fromLatin1(window.metaObject()->className()), window.windowTitle()};
}

void ModalDriver::Poll() {
  QWidget* w = QApplication::activeModalWidget();
  if (!w || !w->isVisible() || w->property(kSeen).toBool()) return;
  w->setProperty(kSeen, true);
  w->installEventFilter(this);
  if (auto* box = qobject_cast<QMessageBox*>(w)) boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->informativeText()});
  if (steps_.empty()) {
    ADD_FAILURE() << "unexpected modal window " << Describe(w);
    Dismiss(w);
    return;
  }
  Step next = std::move(steps_.front());
  steps_.pop_front();
  if (!w->inherits(next.window.className.toLatin1().constData()) || w->windowTitle() != next.window.title) {
    ADD_FAILURE_AT(next.where.file_name(), static_cast<int>(next.where.line()))
        << "expected " << Describe(next.window.className, next.window.title) << ", found " << Describe(w);
    Dismiss(w);
    return;
  }
  // The action runs once this poll has returned: a timer never fires again inside its own
  // handler, so a modal window that the action opens (a dialog behind a button, a question
  // behind a dialog's accept) could otherwise never be served and would wait forever.
  QTimer::singleShot(0, this, [action = std::move(next.action), target = QPointer<QWidget>(w)] {
    if (target) action(target.data());
  });
}

bool ModalDriver::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Hide) {
    watched->setProperty(kSeen, false);
    watched->removeEventFilter(this);
  }
  return false;
}

ModalDriver::Action ModalDriver::PressOk() { return PressButton(QMessageBox::Ok); }

ModalDriver::Action ModalDriver::PressButton(QMessageBox::StandardButton which) {
  return [which](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    QAbstractButton* button = box ? box->button(which) : nullptr;
    if (!button) {
      ADD_FAILURE() << Describe(w) << " has no such button";
      Dismiss(w);
      return;
    }
    button->click();
  };
}

ModalDriver::Action ModalDriver::Accept() {
  return [](QWidget* w) {
    if (auto* d = qobject_cast<QDialog*>(w)) d->accept();
  };
}

ModalDriver::Action ModalDriver::Reject() { return Dismiss; }

ModalDriver::Action ModalDriver::ChooseFile(const QString& path) {
  return [path](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    if (!d) {
      ADD_FAILURE() << Describe(w) << " is no file dialog";
      Dismiss(w);
      return;
    }
    if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(path);
    static_cast<QDialog*>(d)->accept();  // QFileDialog::accept is protected; still dispatched to it
  };
}

ModalDriver::Action ModalDriver::CancelFileDialog() { return Reject(); }

}  // namespace velkast::test
