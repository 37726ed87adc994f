#include "platform/qt/TFileDialog.h"

#include <QStringList>

namespace velkast {

TFileDialog::TFileDialog(QWidget* parent) : QFileDialog(parent) {
  setOption(QFileDialog::DontUseNativeDialog, true);
  setFileMode(QFileDialog::AnyFile);
}

bool TFileDialog::Execute() {
  if (!fileName_.isEmpty()) selectFile(fileName_);
  if (exec() != QDialog::Accepted) return false;
  const QStringList files = selectedFiles();
  if (files.isEmpty()) return false;
  fileName_ = files.constFirst();
  return true;
}

}  // namespace velkast
