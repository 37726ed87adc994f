#include "platform/qt/TSaveDialog.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStringList>
#include <QStyle>

#include "platform/qt/Dialogs.h"

namespace velkast {

namespace {

// Whether the user lets `path` be replaced. The box is at least as wide as its title
// needs in bold beside four title-bar buttons, the way window managers draw titles; a
// box sized to its text alone has its title cut.
bool AskToReplace(QWidget* dialog, const QString& path) {
  TMessageBox box(QMessageBox::Warning, dialog->windowTitle(),
                  QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
                  QMessageBox::Yes | QMessageBox::No, dialog);
  box.setDefaultButton(QMessageBox::No);
  QFont bold = box.font();
  bold.setBold(true);
  const QFontMetrics title(bold);
  const int buttons = 4 * box.style()->pixelMetric(QStyle::PM_TitleBarHeight);
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(title.horizontalAdvance(box.windowTitle()) + buttons, 0, QSizePolicy::Minimum,
                                  QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  return box.exec() == QMessageBox::Yes;
}

}  // namespace

TSaveDialog::TSaveDialog(QWidget* parent) : TFileDialog(parent) {
  setAcceptMode(QFileDialog::AcceptSave);
  // The question is asked here, in a box of the right width.
  setOption(QFileDialog::DontConfirmOverwrite, true);
}

void TSaveDialog::accept() {
  const QStringList files = selectedFiles();
  if (!files.isEmpty()) {
    const QFileInfo chosen(files.constFirst());
    // Declining goes back to the dialog.
    if (chosen.exists() && !chosen.isDir() && !AskToReplace(this, chosen.filePath())) return;
  }
  TFileDialog::accept();
}

}  // namespace velkast
