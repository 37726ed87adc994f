#include "platform/qt/Forms.h"

#include "platform/qt/Application.h"

namespace velkast {

TForm::TForm(QWidget* parent) : QDialog(parent) { setModal(true); }

int TForm::ShowModal() {
  setResult(mrNone);
  return exec();
}

void TForm::SetFixedClientSize(int width, int height) { setFixedSize(width, height); }

bool TForm::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) Guarded([this] { FormActivate(); });
  return QDialog::event(e);
}

void TForm::reject() { done(mrCancel); }

}  // namespace velkast
