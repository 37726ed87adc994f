#include "platform/qt/TSaveDialog.h"

namespace velkast {

TSaveDialog::TSaveDialog(QWidget* parent) : TFileDialog(parent) {
  setAcceptMode(QFileDialog::AcceptSave);
  setOption(QFileDialog::DontConfirmOverwrite, false);
}

}  // namespace velkast
