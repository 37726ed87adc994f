#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <optional>
#include <string>
#include <string_view>

#include "platform/qt/Forms.h"
#include "platform/qt/TMemo.h"
#include "platform/qt/TSaveDialog.h"

namespace velkast {

// The hidden-message window: shows an extracted message and saves it as a text file.
class TOldMsg : public TForm {
  Q_OBJECT
 public:
  explicit TOldMsg(QWidget* parent = nullptr);

  // What the extract command fills.
  TMemo* Memo1;

  // A message as the picture stored it, or one opened from its seal: a secret, offered to
  // no other program as the selection, and saved whole, every byte after a zero byte too,
  // though like any message it shows only up to that.
  enum class TMessageKind { Stored, Opened };
  // Shows `message` until the user closes the window and gives the modal result; the wait
  // cursor lasts until the message has painted. The text box is empty again when this
  // returns, so the message does not stay behind in the window. An opened sealed message
  // is UTF-8; Save writes the bytes as given either way. An opened message's bytes stay
  // the caller's, as a carried file's do.
  int ShowMessage(std::string_view message, TMemo::TEncoding encoding = TMemo::TEncoding::Cp1252,
                  TMessageKind kind = TMessageKind::Stored);
  // Where the next Save's dialog starts when it has no file of its own yet.
  void SetSaveFolder(const QString& folder);
  // Shows that the picture carries the file `name` (UTF-8) of `bytes` in place of a text;
  // Save proposes the name in `folder` and writes the bytes exactly. The window holds no
  // copy of the bytes, which stay the caller's.
  int ShowAttachedFile(std::string_view name, std::string_view bytes, const QString& folder);

  void SaveButtonClick();
  void SaveFileClick();

 protected:
  void FormActivate() override;

 private:
  void SetUpWindow();
  void CreateMemo();
  void CreateButtons();
  void CreateSaveDialog();
  void CreateFileLine();
  void ConnectHandlers();

  QPushButton* SaveButton;
  QPushButton* CloseButton;
  QFrame* Panel1;
  TSaveDialog* SaveDialog1;
  // For a picture that carries a file: the line that says so, in place of Memo1, and the
  // dialog that saves the file.
  QLabel* Label1;
  TSaveDialog* SaveDialog2;
  std::optional<std::string_view> file_;  // the bytes of the file shown, while it is
  std::optional<std::string_view> opened_;  // the bytes of the opened message shown, while it is
};

extern TOldMsg* OldMsg;

}  // namespace velkast
