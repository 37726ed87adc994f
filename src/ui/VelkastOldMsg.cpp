#include "ui/VelkastOldMsg.h"

#include <stdexcept>
#include <string>

#include "platform/file/SafeFile.h"
#include "platform/qt/Application.h"
#include "platform/qt/Art.h"
#include "platform/qt/Controls.h"
#include "platform/qt/QtBridge.h"
#include "platform/qt/WindowPlace.h"
#include "platform/text/FileName.h"

namespace velkast {

TOldMsg* OldMsg = nullptr;

namespace {

// Writes what Save saves, exactly. Only a regular file or a new name, so that nothing (a
// FIFO with no reader) waits.
void WriteSaved(const QString& path, std::string_view bytes) {
  try {
    WriteFileSafely(LocalPath(path), bytes.data(), bytes.size(), SaveTargets::RegularFilesOnly);
  } catch (const EFileError& error) {
    if (error.Action() == FileAction::Create)
      throw EShownError("Cannot create file " + path.toStdString(), SaveFailureDetail(error));
    throw EShownError("Stream write error: " + path.toStdString(), SaveFailureDetail(error));
  }
}

}  // namespace

TOldMsg::TOldMsg(QWidget* parent) : TForm(parent) {
  SetUpWindow();
  CreateMemo();
  CreateButtons();
  CreateSaveDialog();
  CreateFileLine();
  ConnectHandlers();
}

void TOldMsg::SetUpWindow() {
  setObjectName(QStringLiteral("OldMsg"));
  setWindowTitle(QStringLiteral("Hidden Message"));
  SetBorder(this, TBorderStyle::bsSingle, biSystemMenu | biMinimize);
  SetFixedClientSize(402, 282);
  // The first showing stands here; later ones where the user left the window.
  PlaceFrameAt(this, QPoint(100, 197));
  // Only Close, the close box and the system menu close it; Escape does not.
  SetEscapeResult(mrNone);
  setWindowIcon(ProgramIconImage());
  setFont(WindowFont());
}

void TOldMsg::CreateMemo() {
  Memo1 = new TMemo(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(8, 8, 385, 209);
  Memo1->setReadOnly(true);
  Memo1->setFocusPolicy(Qt::ClickFocus);
  Memo1->setAccessibleName(QStringLiteral("Hidden message"));
  Memo1->setAccessibleDescription(QStringLiteral("The message found in the picture"));
}

// The panel comes before the buttons so that it lies behind them.
void TOldMsg::CreateButtons() {
  Panel1 = MakePanel(this, "Panel1", QRect(0, 223, 402, 59));
  SaveButton = MakeBitBtn(this, "SaveButton", "savetext", QStringLiteral("Save"), QRect(84, 240, 75, 25));
  SaveButton->setDefault(true);
  CloseButton = MakeBitBtn(this, "CloseButton", "close", QStringLiteral("&Close"), QRect(243, 240, 75, 25));
  setTabOrder(SaveButton, CloseButton);
}

// It keeps the file chosen at the last completed Save of this run and starts with it.
void TOldMsg::CreateSaveDialog() {
  SaveDialog1 = new TSaveDialog(this);
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
  SaveDialog1->setWindowTitle(QStringLiteral("Save Hidden Message As"));
  SaveDialog1->SetFilter(QStringLiteral("Text Files (*.txt)|*.txt"));
  SaveDialog1->setDefaultSuffix(QStringLiteral("txt"));
}

// In place of the text box while a carried file is shown; its dialog takes any name, the
// stored one proposed, and adds no extension to it.
void TOldMsg::CreateFileLine() {
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(Memo1->geometry());
  Label1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  Label1->setMargin(4);
  Label1->setTextFormat(Qt::PlainText);  // a stored name is never markup
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Label1->setAutoFillBackground(true);
  Label1->setBackgroundRole(QPalette::Base);
  Label1->setAccessibleName(QStringLiteral("Hidden file"));
  Label1->hide();
  SaveDialog2 = new TSaveDialog(this);
  SaveDialog2->setObjectName(QStringLiteral("SaveDialog2"));
  SaveDialog2->setWindowTitle(QStringLiteral("Save Hidden File As"));
  SaveDialog2->SetFilter(QStringLiteral("All Files (*)|*"));
}

void TOldMsg::ConnectHandlers() {
  connect(SaveButton, &QPushButton::clicked, this, [this] {
    // The modal result is set before the handler runs; the window closes with it whatever
    // the handler did.
    setResult(mrOk);
    Guarded([this] { file_ ? SaveFileClick() : SaveButtonClick(); });
    done(mrOk);
  });
  SetModalResult(CloseButton, mrCancel);
}

int TOldMsg::ShowMessage(std::string_view message, TMemo::TEncoding encoding, TMessageKind kind) {
  {
    TBusyCursor busy;
    Memo1->SetSecret(kind == TMessageKind::Opened);
    if (kind == TMessageKind::Opened) opened_.emplace(message);
    Memo1->SetEncoding(encoding);
    Memo1->SetText(message);
    busy.EndWhenPainted(this);  // it lasts until the window shows the message
  }
  const int result = ShowModal();
  opened_.reset();
  Memo1->Clear();
  Memo1->SetEncoding(TMemo::TEncoding::Cp1252);
  Memo1->SetSecret(false);
  return result;
}

void TOldMsg::SetSaveFolder(const QString& folder) { SaveDialog1->SetStartFolder(folder); }

int TOldMsg::ShowAttachedFile(std::string_view name, std::string_view bytes, const QString& folder) {
  QString shown = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  // Control characters (a line break, ESC) show as the replacement character.
  for (QChar& c : shown)
    if (c.category() == QChar::Other_Control) c = QChar::ReplacementCharacter;
  Label1->setText(QStringLiteral("This picture carries the file %1 (%2 bytes).").arg(shown).arg(bytes.size()));
  Memo1->hide();
  Label1->show();
  file_.emplace(bytes);
  // Only a name that can name a file is proposed; any other leaves the name to the user.
  SaveDialog2->Propose(folder, FileNameFault(name) ? QString() : shown);
  const int result = ShowModal();
  file_.reset();
  Label1->clear();
  Label1->hide();
  Memo1->show();
  return result;
}

void TOldMsg::SaveButtonClick() {
  if (!SaveDialog1->Execute()) return;
  // An opened message is written from the caller's secret memory, with no copy of it.
  if (opened_)
    WriteSaved(SaveDialog1->FileName(), *opened_);
  else
    WriteSaved(SaveDialog1->FileName(), Memo1->Text());
}

void TOldMsg::SaveFileClick() {
  if (!SaveDialog2->Execute()) return;
  WriteSaved(SaveDialog2->FileName(), *file_);
}

void TOldMsg::FormActivate() { SaveButton->setFocus(Qt::ActiveWindowFocusReason); }

}  // namespace velkast
