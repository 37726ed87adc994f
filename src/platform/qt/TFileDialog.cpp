#include "platform/qt/TFileDialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QPointer>
#include <QStringList>

#include "platform/qt/Application.h"
#include "platform/qt/Forms.h"

namespace velkast {

TFileDialog::TFileDialog(QWidget* parent) : QFileDialog(parent) {
  setOption(QFileDialog::DontUseNativeDialog, true);
  setFileMode(QFileDialog::AnyFile);
  // Wide and high enough that the name, size, type and date columns show whole.
  resize(800, 500);
}

void TFileDialog::done(int result) {
  // The completion list of the name box is a window of its own. Left open, or opened
  // when the folder's listing arrives after the dialog has closed, it would stay over
  // the window beneath and take its keys and clicks.
  for (QCompleter* completer : findChildren<QCompleter*>()) {
    completer->setCompletionPrefix(QString());
    if (completer->popup()->isVisible()) completer->popup()->hide();
  }
  QFileDialog::done(result);
}

bool TFileDialog::Execute() {
  if (!fileName_.isEmpty()) selectFile(fileName_);
  if (QWidget* main = MainForm(); main && main->isVisible()) CentreOver(this, main);
  const QPointer<QWidget> owner = parentWidget();
  const int result = exec();
  Reactivate(owner);
  if (result != QDialog::Accepted) return false;
  const QStringList files = selectedFiles();
  if (files.isEmpty()) return false;
  fileName_ = files.constFirst();
  return true;
}

}  // namespace velkast
