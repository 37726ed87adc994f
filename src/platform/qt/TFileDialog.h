#pragma once

#include <QFileDialog>
#include <QString>

namespace velkast {

// A file dialog kept for the whole run (the toolkit's own widgets, never the desktop's):
// Execute runs it modally, centred on the main window and large enough for its columns,
// starting at the path confirmed at its last use, and reports whether the user confirmed
// a path. Once it has closed, nothing of it stays on screen and its owner is active again.
class TFileDialog : public QFileDialog {
  Q_OBJECT
 public:
  explicit TFileDialog(QWidget* parent = nullptr);

  bool Execute();
  // The full path last confirmed; empty before the first.
  const QString& FileName() const { return fileName_; }
  // The file types as a filter text "Name|pattern[|Name|pattern...]", patterns of one
  // entry separated by ';': "Text Files (*.txt)|*.txt".
  void SetFilter(const QString& filter);

 public slots:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString fileName_;
  bool columnsFitted_ = false;
};

}  // namespace velkast
