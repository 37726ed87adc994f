#pragma once

#include "platform/qt/TFileDialog.h"

namespace velkast {

// The file-save dialog: asks before replacing an existing file, in a box with the
// dialog's title, wide enough to show that title whole.
class TSaveDialog : public TFileDialog {
  Q_OBJECT
 public:
  explicit TSaveDialog(QWidget* parent = nullptr);

 public slots:
  void accept() override;
};

}  // namespace velkast
