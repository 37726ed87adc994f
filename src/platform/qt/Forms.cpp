#include "platform/qt/Forms.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "platform/qt/Application.h"

namespace velkast {

QFont WindowFont(int pixelSize) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(pixelSize);
  return font;
}

namespace {

// Waits for the first event after which the window manager's frame is known, then moves
// the frame to its place once and goes away.
class FramePlacer : public QObject {
 public:
  FramePlacer(QWidget* window, QPoint topLeft) : QObject(window), window_(window), topLeft_(topLeft) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Move && type != QEvent::Resize && type != QEvent::Show) return false;
    if (!window_->isVisible() || window_->frameGeometry() == window_->geometry()) return false;
    if (window_->frameGeometry().topLeft() != topLeft_) window_->move(topLeft_);
    window_->removeEventFilter(this);
    deleteLater();
    return false;
  }

 private:
  QWidget* window_;
  QPoint topLeft_;
};

}  // namespace

void PlaceFrameAt(QWidget* window, QPoint topLeft) {
  // Before the window exists this asks for the frame's place; not every window manager
  // honours that, hence the placer.
  window->move(topLeft);
  new FramePlacer(window, topLeft);
}

void CentreOver(QWidget* window, const QWidget* over) {
  const QRect around = over->frameGeometry();
  const QSize size = window->frameGeometry().size();
  QPoint topLeft(around.x() + (around.width() - size.width()) / 2, around.y() + (around.height() - size.height()) / 2);
  if (QScreen* screen = over->screen() ? over->screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    topLeft.setX(qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() + 1 - size.width())));
    topLeft.setY(qBound(area.top(), topLeft.y(), qMax(area.top(), area.bottom() + 1 - size.height())));
  }
  window->move(topLeft);
}

TForm::TForm(QWidget* parent) : QDialog(parent) { setModal(true); }

int TForm::ShowModal() {
  setResult(mrNone);
  const QPointer<QWidget> owner = parentWidget();
  const int result = exec();
  Reactivate(owner);
  return result;
}

void TForm::SetFixedClientSize(int width, int height) { setFixedSize(width, height); }

bool TForm::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) Guarded([this] { FormActivate(); });
  return QDialog::event(e);
}

void TForm::keyPressEvent(QKeyEvent* e) {
  if (!cancelOnEscape_ && e->matches(QKeySequence::Cancel)) {
    e->ignore();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TForm::closeEvent(QCloseEvent* e) {
  // done() closes the window without a close event, so this is a request from outside.
  if (!closeBox_) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

void TForm::reject() { done(mrCancel); }

}  // namespace velkast
