#pragma once

#include <QFileDialog>
#include <QString>
#include <optional>
#include <utility>

namespace velkast {

// A file dialog kept for the whole run (the toolkit's own widgets, never the desktop's):
// Execute runs it modally, centred on the main window and large enough for its columns,
// starting at the path confirmed at its last use (before the first, in its start folder),
// and reports whether the user confirmed a path. Once it has closed, nothing of it stays
// on screen and its owner is active again.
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
  // The folder it shows while no path has been confirmed in it.
  void SetStartFolder(const QString& folder);
  // Takes `path` as confirmed, as if the user had chosen it here: the next Execute starts
  // with it, and FileName() gives it.
  void Confirm(const QString& path) { fileName_ = path; }
  // The next Execute starts in `folder` with `name` in the name box (empty: none),
  // whatever path was confirmed before.
  void Propose(const QString& folder, const QString& name);

 public slots:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  // Makes the dialog wider by a pane beside the file list.
  void WidenBy(int pixels);

 private:
  // The names as wide as the longest in view needs, where the other columns leave less.
  void FitNameColumn();

  QString fileName_;
  std::optional<std::pair<QString, QString>> proposal_;  // folder and name
  QSize preferredSize_;
  bool columnsFitted_ = false;
};

}  // namespace velkast
