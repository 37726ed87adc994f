/*
 * Prepares a file the user picked for hiding in a picture, and asks in a window whether to seal it
 * first. ReadFileToHide comes first: it checks the name, works out how large a file of that name
 * may be, and reads the bytes into the envelope. The room it worked out then goes to
 * AskToHideFile, whose window ends with OK, with or without a passphrase, or with nothing. Sealing
 * the envelope and writing the picture are left to the caller.
 */
#include "ui/VelkastHideFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "codec/Attachment.h"
#include "platform/file/File.h"
#include "platform/qt/Application.h"
#include "platform/qt/Art.h"
#include "platform/qt/Controls.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/QtBridge.h"
#include "platform/qt/WindowPlace.h"
#include "platform/text/FileName.h"
#include "ui/VelkastPassphrase.h"

namespace velkast {
namespace {

QLabel* MakePlainLabel(QWidget* parent, const char* name, const QString& text, const QRect& place) {
  QLabel* label = MakeLabel(parent, name, text, place);
  // A name is shown as the characters it has, never as markup.
  label->setTextFormat(Qt::PlainText);
  // Top alignment keeps the first line of a wrapped name level with the caption beside it.
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

}  // namespace

QString ByteCount(std::size_t bytes) {
  return QString::number(static_cast<qulonglong>(bytes)) + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
}

// ShowRoom writes Label5 from the state of CheckBox1, so it runs after both exist.
THideFile::THideFile(QWidget* parent, const TFileToHide& file, const TFileRoom& room)
    : TForm(parent), size_(file.size), room_(room) {
  setObjectName(QStringLiteral("HideFile"));
  setWindowTitle(QStringLiteral("Hide a File"));
  SetBorder(this, TBorderStyle::bsSingle, biSystemMenu);
  SetFixedClientSize(402, 160);
  setWindowIcon(ProgramIconImage());
  setFont(WindowFont());
  CreateLabels(file);
  CreateButtons();
  ConnectHandlers();
  ShowRoom();
  CentreOver(this, parent);
}

void THideFile::CreateLabels(const TFileToHide& file) {
  // Decoded for display only; the name kept with the file is the UTF-8 in the envelope.
  const QString name = QString::fromUtf8(file.name.data(), static_cast<qsizetype>(file.name.size()));
  Label1 = MakePlainLabel(this, "Label1", QStringLiteral("File:"), QRect(8, 12, 56, 16));
  Label2 = MakePlainLabel(this, "Label2", name, QRect(72, 12, 322, 30));
  Label2->setWordWrap(true);
  Label3 = MakePlainLabel(this, "Label3", QStringLiteral("Size:"), QRect(8, 48, 56, 16));
  Label4 = MakePlainLabel(this, "Label4", ByteCount(size_), QRect(72, 48, 322, 16));
  Label5 = MakePlainLabel(this, "Label5", QString(), QRect(8, 72, 386, 16));
  // A screen reader names the name and the size after the labels beside them.
  Label1->setBuddy(Label2);
  Label3->setBuddy(Label4);
  Label2->setAccessibleName(QStringLiteral("File"));
  Label4->setAccessibleName(QStringLiteral("Size"));
}

// The panel first, behind the buttons; the seal box in the free space left of OK, as in
// the new-message window, and after Cancel for Tab.
void THideFile::CreateButtons() {
  Panel1 = MakePanel(this, "Panel1", QRect(0, 101, 402, 59));
  OKButton = MakeBitBtn(this, "OKButton", "ok", QStringLiteral("OK"), QRect(84, 118, 75, 25));
  OKButton->setDefault(true);
  OKButton->setAccessibleDescription(QStringLiteral("Hide the file in a copy of the picture"));
  CancelButton = MakeBitBtn(this, "CancelButton", "cancel", QStringLiteral("Cancel"), QRect(243, 118, 75, 25));
  CheckBox1 = new TCheckBox(this, "CheckBox1", QStringLiteral("&Seal with a passphrase"), QRect(6, 114, 76, 32));
  CheckBox1->setAccessibleName(QStringLiteral("Seal with a passphrase"));
  CheckBox1->setAccessibleDescription(QStringLiteral("Only a passphrase you choose will open the file"));
  // Without a sealed room the box cannot be ticked, so the value_or(0) calls on room_.sealed below
  // are only a fallback.
  CheckBox1->setEnabled(room_.sealed.has_value());
  setTabOrder(OKButton, CancelButton);
  setTabOrder(CancelButton, CheckBox1);
}

void THideFile::ConnectHandlers() {
  // This listens to clicked, which setChecked does not send, so the handler can untick the box
  // without calling itself again.
  connect(CheckBox1, &QCheckBox::clicked, this, [this] { Guarded([this] { CheckBox1Click(); }); });
  connect(OKButton, &QPushButton::clicked, this, [this] { Guarded([this] { OKButtonClick(); }); });
  SetModalResult(CancelButton, mrCancel);
}

void THideFile::ShowRoom() {
  const bool sealing = CheckBox1->isChecked();
  const std::size_t most = sealing ? room_.sealed.value_or(0) : room_.plain;
  Label5->setText((sealing ? QStringLiteral("Sealed, this picture holds a file of at most %1 under this name.")
                           : QStringLiteral("This picture holds a file of at most %1 under this name."))
                      .arg(ByteCount(most)));
}

// Only ticking needs a check, since the file already fits unsealed. With 1000 bytes of sealed
// room, a file of 1000 passes; one of 1200 is unticked again, and ShowRoom then goes back to the
// unsealed limit.
void THideFile::CheckBox1Click() {
  // A file too large to seal leaves the box unticked, and says so.
  if (CheckBox1->isChecked() && size_ > room_.sealed.value_or(0)) {
    CheckBox1->setChecked(false);
    MessageDlg(QStringLiteral("The file is %1; sealed, this picture holds a file of at most %2 under its name.")
                   .arg(ByteCount(size_), ByteCount(room_.sealed.value_or(0))),
               TMsgDlgType::mtInformation);
  }
  ShowRoom();
}

void THideFile::OKButtonClick() {
  // Unticked, passphrase_ stays empty, which tells the caller to hide the file unsealed.
  if (!CheckBox1->isChecked()) {
    done(mrOk);
    return;
  }
  // Ticked, a passphrase comes first; its Cancel comes back here.
  passphrase_ = AskPassphraseToSeal(this);
  if (passphrase_) done(mrOk);
}

void THideFile::FormActivate() { OKButton->setFocus(Qt::ActiveWindowFocusReason); }

// The result has two levels: no choice at all means cancelled, while a choice without a passphrase
// means hide unsealed. The passphrase is moved out before the window is destroyed.
std::optional<THideFileChoice> AskToHideFile(QWidget* owner, const TFileToHide& file, const TFileRoom& room) {
  THideFile window(owner, file, room);
  if (window.ShowModal() != mrOk) return std::nullopt;
  return THideFileChoice{window.TakePassphrase()};
}

// The steps run from cheapest to dearest, and each refusal shows its own box. A refused name
// returns before `room` is written; a file refused for its size leaves it filled in.
std::optional<TFileToHide> ReadFileToHide(const QString& path, std::size_t capacity,
                                          std::optional<std::size_t> sealedCapacity, TFileRoom& room) {
  // 1. Its name, which the picture keeps and gives back as the name to save it under.
  const std::string local = LocalPath(path);
  // In a path with no slash, rfind gives npos, and adding 1 wraps to 0, so the whole path is the
  // name.
  const std::string name = local.substr(local.rfind('/') + 1);
  if (const std::optional<NameFault> fault = FileNameFault(name)) {
    MessageDlg(QStringLiteral("The name of this file cannot be kept with it: it %1.").arg(QString::fromLatin1(DescribeNameFault(*fault))),
               TMsgDlgType::mtWarning, QStringLiteral("Hide a copy of it under another name."));
    return std::nullopt;
  }
  // The room depends on the length of the name because the envelope holds both. `plain` stays
  // optional so that "nothing fits" remains distinct from "only an empty file fits"; room.plain is
  // 0 for both.
  const std::optional<std::size_t> plain = LargestAttachedFile(capacity, name.size());
  room.plain = plain.value_or(0);
  room.sealed = sealedCapacity ? LargestAttachedFile(*sealedCapacity, name.size()) : std::nullopt;
  // 2. The file: a regular one, whose size decides before anything is read.
  try {
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer, so that the type check
    // below is reached; O_NOCTTY keeps a terminal from becoming the controlling one.
    const FileDescriptor fd = OpenFile(local, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    struct stat st {};
    // The open descriptor is asked, not the path, so the type and size belong to the very file
    // that is read below.
    if (::fstat(fd.Get(), &st) != 0) throw EFileError(FileAction::Read, local, errno);
    if (!S_ISREG(st.st_mode)) throw EFileError(FileAction::Open, local, EINVAL, "it is not a regular file");
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // A file of 0 bytes would pass a comparison with room.plain even where nothing fits, hence the
    // separate test of `plain`.
    if (!plain || size > *plain) {
      MessageDlg(QStringLiteral("The file is %1; this picture holds a file of at most %2 under its name.")
                     .arg(ByteCount(static_cast<std::size_t>(size)), ByteCount(room.plain)),
                 TMsgDlgType::mtWarning);
      return std::nullopt;
    }
    // 3. Its bytes, read straight into their place in the envelope, which is then framed
    // around them; one that grew meanwhile beyond what fits is refused as well.
    TFileToHide file{name, 0, Secret(AttachmentOverhead(name.size()) + room.plain + 1)};
    char* envelope = reinterpret_cast<char*>(file.envelope.Data());
    // One byte more than fits is asked for, which is how growth shows. With room for 100 bytes, up
    // to 101 are read: 101 means the file is now too large, and 100 or fewer is its real size,
    // whatever fstat said.
    file.size = ReadUpTo(fd.Get(), envelope + AttachmentBytesAt(name.size()), room.plain + 1, local);
    if (file.size > room.plain) {
      MessageDlg(QStringLiteral("The file grew beyond %1 while it was read.").arg(ByteCount(room.plain)),
                 TMsgDlgType::mtWarning);
      return std::nullopt;
    }
    // Framing waits until here because it needs the size really read. SetSize then cuts the
    // envelope, allocated for the largest file that fits, down to what is used.
    FrameAttachment(envelope, name, file.size);
    file.envelope.SetSize(AttachmentOverhead(name.size()) + file.size);
    return file;
  } catch (const std::exception& error) {
    // Failures thrown in the steps above end here as one box, so the caller sees just an empty
    // result.
    MessageDlg(QStringLiteral("Cannot Open File: ") + path, TMsgDlgType::mtError, SaveFailureDetail(error));
    return std::nullopt;
  }
}

}  // namespace velkast
