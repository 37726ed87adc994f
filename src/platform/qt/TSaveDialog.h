#pragma once

#include "platform/qt/TFileDialog.h"

namespace velkast {

// The file-save dialog: asks before replacing an existing file.
class TSaveDialog : public TFileDialog {
  Q_OBJECT
 public:
  explicit TSaveDialog(QWidget* parent = nullptr);
};

}  // namespace velkast
