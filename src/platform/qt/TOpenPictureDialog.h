#pragma once

#include <QLabel>
#include <QString>

#include "platform/qt/TFileDialog.h"

namespace velkast {

// The file-open dialog with a preview of the selected bitmap beside the file list. The
// file need not exist. The preview is read with our own bitmap reader.
class TOpenPictureDialog : public TFileDialog {
  Q_OBJECT
 public:
  explicit TOpenPictureDialog(QWidget* parent = nullptr);

  QLabel* Preview() const { return preview_; }
  // Shows the bitmap of the given file in the preview pane, or "(None)".
  void ShowPreview(const QString& path);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* preview_;
};

}  // namespace velkast
