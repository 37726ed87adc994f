#include "ui/VelkastOldMsg.h"

#include <stdexcept>
#include <string>

#include "platform/file/SafeFile.h"
#include "platform/qt/Application.h"
#include "platform/qt/Art.h"
#include "platform/qt/Controls.h"
#include "platform/qt/QtBridge.h"
#include "platform/qt/WindowPlace.h"

namespace velkast {

TOldMsg* OldMsg = nullptr;

TOldMsg::TOldMsg(QWidget* parent) : TForm(parent) {
  SetUpWindow();
  CreateMemo();
  CreateButtons();
  CreateSaveDialog();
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

void TOldMsg::ConnectHandlers() {
  connect(SaveButton, &QPushButton::clicked, this, [this] {
    // The modal result is set before the handler runs; the window closes with it whatever
    // the handler did.
    setResult(mrOk);
    Guarded([this] { SaveButtonClick(); });
    done(mrOk);
  });
  SetModalResult(CloseButton, mrCancel);
}

int TOldMsg::ShowMessage(std::string_view message, TMemo::TEncoding encoding) {
  {
    TBusyCursor busy;
    Memo1->SetEncoding(encoding);
    Memo1->SetText(message);
    busy.EndWhenPainted(this);  // it lasts until the window shows the message
  }
  const int result = ShowModal();
  Memo1->Clear();
  Memo1->SetEncoding(TMemo::TEncoding::Cp1252);
  return result;
}

void TOldMsg::SetSaveFolder(const QString& folder) { SaveDialog1->SetStartFolder(folder); }

void TOldMsg::SaveButtonClick() {
  if (!SaveDialog1->Execute()) return;
  const QString path = SaveDialog1->FileName();
  const std::string bytes = Memo1->Text();
  // Only a regular file or a new name, so that nothing (a FIFO with no reader) waits.
  try {
    WriteFileSafely(LocalPath(path), bytes.data(), bytes.size(), SaveTargets::RegularFilesOnly);
  } catch (const EFileError& error) {
    if (error.Action() == FileAction::Create)
      throw EShownError("Cannot create file " + path.toStdString(), SaveFailureDetail(error));
    throw EShownError("Stream write error: " + path.toStdString(), SaveFailureDetail(error));
  }
}

void TOldMsg::FormActivate() { SaveButton->setFocus(Qt::ActiveWindowFocusReason); }

}  // namespace velkast
