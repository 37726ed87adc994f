#include "platform/qt/TFileDialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDateTime>
#include <QDir>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QPointer>
#include <QSplitter>
#include <QStringList>
#include <QTreeView>
#include <algorithm>

#include "platform/qt/Application.h"
#include "platform/qt/WindowPlace.h"

namespace velkast {

namespace {
// Wide and high enough that the name, size, type and date columns show whole.
constexpr int kWidth = 800;
constexpr int kHeight = 500;
}  // namespace

TFileDialog::TFileDialog(QWidget* parent) : QFileDialog(parent), preferredSize_(kWidth, kHeight) {
  setOption(QFileDialog::DontUseNativeDialog, true);
  setFileMode(QFileDialog::AnyFile);
  resize(preferredSize_);
}

void TFileDialog::WidenBy(int pixels) {
  preferredSize_.rwidth() += pixels;
  resize(preferredSize_);
}

void TFileDialog::SetStartFolder(const QString& folder) {
  if (fileName_.isEmpty() && !folder.isEmpty()) setDirectory(folder);
}

void TFileDialog::FitNameColumn() {
  auto* list = findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!list) return;
  QHeaderView* header = list->header();
  int others = 0;
  for (int column = 1; column < header->count(); ++column) others += header->sectionSize(column);
  const int needed = static_cast<QAbstractItemView*>(list)->sizeHintForColumn(0);
  if (needed > list->viewport()->width() - others) {
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    header->resizeSection(0, needed);
  } else {
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
}

void TFileDialog::showEvent(QShowEvent* event) {
  QFileDialog::showEvent(event);
  if (columnsFitted_) return;
  // Once the dialog has its size and fonts: the size, type and date columns as wide as
  // their longest entries, a narrow list of places, and the rest for the names.
  columnsFitted_ = true;
  if (auto* list = findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* header = list->header();
    const QFontMetrics metrics(list->font());
    const QString widest[] = {QStringLiteral("1,023.9 KiB"), QStringLiteral("Windows BMP image"),
                              QLocale().toString(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), QLocale::ShortFormat)};
    header->setStretchLastSection(false);
    for (int column = 1; column <= 3; ++column)
      header->resizeSection(column, metrics.horizontalAdvance(widest[column - 1]) + 2 * metrics.averageCharWidth());
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // The names arrive after the dialog shows, each folder's on their own.
    if (auto* model = qobject_cast<QFileSystemModel*>(list->model())) {
      const auto fit = [this] { QMetaObject::invokeMethod(this, [this] { FitNameColumn(); }, Qt::QueuedConnection); };
      connect(model, &QFileSystemModel::directoryLoaded, this, fit);
      connect(model, &QAbstractItemModel::rowsInserted, this, fit);
    }
  }
  if (auto* sides = findChild<QSplitter*>(QStringLiteral("splitter")))
    sides->setSizes({sides->width() / 6, sides->width() - sides->width() / 6});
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

void TFileDialog::SetFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString& name = parts[i];
    // Qt finds the patterns in the parentheses of the name; a name without them gets them.
    filters << (name.endsWith(QLatin1Char(')')) && name.contains(patterns)
                    ? name
                    : name + QStringLiteral(" (") + patterns + QLatin1Char(')'));
  }
  setNameFilters(filters);
}

void TFileDialog::Propose(const QString& folder, const QString& name) { proposal_.emplace(folder, name); }

bool TFileDialog::Execute() {
  if (proposal_) {
    setDirectory(proposal_->first);
    selectFile(proposal_->second.isEmpty() ? QString() : QDir(proposal_->first).filePath(proposal_->second));
    proposal_.reset();
  } else if (!fileName_.isEmpty()) {
    selectFile(fileName_);
  }
  QWidget* main = MainForm();
  // As large as its columns need, within the screen, whose window manager frames it as it
  // frames the main window.
  const QSize frame = main ? main->frameGeometry().size() - main->size() : QSize();
  const QRect area = AvailableArea(main ? main : this);
  resize(std::min(preferredSize_.width(), area.width() - frame.width()),
         std::min(preferredSize_.height(), area.height() - frame.height()));
  if (main && main->isVisible()) CentreOver(this, main);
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
