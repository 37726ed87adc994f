#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/qt/Forms.h"
#include "platform/qt/TCheckBox.h"
#include "platform/seal/Secret.h"

namespace velkast {

// A file chosen to be hidden: its base name (UTF-8, one that can name a file again), its
// size, and the envelope the picture stores for it, read into secret memory since it may
// be sealed.
struct TFileToHide {
  std::string name;
  std::size_t size = 0;
  Secret envelope;
};

// The most a file of a given name may hold in the picture: unsealed, and sealed (nothing
// where not even an empty one fits once sealed).
struct TFileRoom {
  std::size_t plain = 0;
  std::optional<std::size_t> sealed;
};

// What OK in the "Hide a File" window gives: the passphrase to seal the file with, when
// the seal box was ticked.
struct THideFileChoice {
  std::optional<Secret> passphrase;
};

// The "Hide a File" window, made for one showing over the main window: the file's name
// and size, the most a file of that name may hold in the picture, the same seal box as
// the new-message window (unticked), OK and Cancel.
class THideFile : public TForm {
  Q_OBJECT
 public:
  THideFile(QWidget* parent, const TFileToHide& file, const TFileRoom& room);

  void CheckBox1Click();
  void OKButtonClick();

  // The passphrase given at OK with the box ticked.
  std::optional<Secret> TakePassphrase() { return std::move(passphrase_); }

 protected:
  void FormActivate() override;

 private:
  void CreateLabels(const TFileToHide& file);
  void CreateButtons();
  void ConnectHandlers();
  void ShowRoom();

  QLabel* Label1;  // "File:"
  QLabel* Label2;  // the name
  QLabel* Label3;  // "Size:"
  QLabel* Label4;  // the size in bytes
  QLabel* Label5;  // the most that fits, as the box is
  QFrame* Panel1;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  TCheckBox* CheckBox1;

  std::size_t size_;
  TFileRoom room_;
  std::optional<Secret> passphrase_;
};

// Shows the window for `file`, which fits `room` unsealed; nothing when the user cancels.
std::optional<THideFileChoice> AskToHideFile(QWidget* owner, const TFileToHide& file, const TFileRoom& room);

// The file at `path` to hide in a picture whose messages hold `capacity` bytes (and
// `sealedCapacity` once sealed). A file that cannot be read, is not a regular file, has a
// name that could not name a file again, or is larger than fits (told by its size,
// unread) gets a box that says why, and nothing is returned. `room` receives the most a
// file of its name may hold.
std::optional<TFileToHide> ReadFileToHide(const QString& path, std::size_t capacity,
                                          std::optional<std::size_t> sealedCapacity, TFileRoom& room);

// "N bytes" ("1 byte").
QString ByteCount(std::size_t bytes);

}  // namespace velkast
