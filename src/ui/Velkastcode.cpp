#include "ui/Velkastcode.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <variant>

#include "codec/Attachment.h"
#include "codec/Carrier.h"
#include "platform/bitmap/BmpReader.h"
#include "platform/bitmap/BmpWriter.h"
#include "platform/bitmap/TBitmap.h"
#include "platform/file/SafeFile.h"
#include "platform/picture/AnyPicture.h"
#include "platform/picture/CarrierFile.h"
#include "platform/png/Png.h"
#include "platform/qt/Application.h"
#include "platform/qt/Art.h"
#include "platform/qt/Controls.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/Forms.h"
#include "platform/qt/Pause.h"
#include "platform/qt/QtBridge.h"
#include "platform/qt/TBevel.h"
#include "platform/qt/TFileDialog.h"
#include "platform/qt/TImage.h"
#include "platform/qt/TOpenPictureDialog.h"
#include "platform/qt/TSaveDialog.h"
#include "platform/qt/WindowPlace.h"
#include "ui/VelkastHideFile.h"
#include "ui/VelkastNewMsg.h"
#include "ui/VelkastOldMsg.h"
#include "ui/SealedMessages.h"

namespace velkast {

TForm1* Form1 = nullptr;

TBitmap* OriginalBitmap = nullptr;
TBitmap* ModifiedBitmap = nullptr;
QString BitmapFileName;

bool BitmapOk = false;
bool HasMessage = false;
std::int32_t BitmapWidth = 0;
std::int32_t BitmapHeight = 0;
TRect PreviewRect;
std::int32_t MessageLength = 0;
std::int32_t MaxMessageLength = 0;

void InitializeVelkastcode() {
  delete OriginalBitmap;
  delete ModifiedBitmap;
  OriginalBitmap = new TBitmap();
  ModifiedBitmap = new TBitmap();
  BitmapFileName.clear();
  BitmapOk = false;
  HasMessage = false;
  BitmapWidth = 0;
  BitmapHeight = 0;
  PreviewRect = TRect{};
  MessageLength = 0;
  MaxMessageLength = 0;
}

namespace {

// Module initialisation: the shared bitmaps exist before the program's entry runs.
[[maybe_unused]] const bool kModuleInitialized = (InitializeVelkastcode(), true);

const QString kBitmapFilter = QStringLiteral("Bitmaps (*.bmp)|*.bmp");
// The open dialog shows every picture it can open first; the save dialog the two kinds a
// carrier can be written as, the bitmap first.
const QString kOpenFilter = QStringLiteral(
    "All pictures (*.bmp *.png *.jpg *.jpeg)|*.bmp;*.png;*.jpg;*.jpeg|Bitmaps (*.bmp)|*.bmp|"
    "PNG pictures (*.png)|*.png|JPEG pictures (*.jpg *.jpeg)|*.jpg;*.jpeg");
const QString kSaveFilter = kBitmapFilter + QStringLiteral("|PNG pictures (*.png)|*.png");

using ImageMember = TImage* TForm1::*;
using ButtonMember = QPushButton* TForm1::*;

struct CuePlace {
  ImageMember cue;
  const char* name;
  int left;
  int top;
  const char* hand;
  ButtonMember pointsTo;  // named to screen readers
};

// In the order the cue pictures are declared.
constexpr CuePlace kCuePlaces[] = {
    {&TForm1::Ea1, "Ea1", 260, 44, "hand-down", &TForm1::ExtractButton},
    {&TForm1::Ea2, "Ea2", 260, 64, "hand-right", &TForm1::ExtractButton},
    {&TForm1::Ha1, "Ha1", 385, 19, "hand-right", &TForm1::HideButton},
    {&TForm1::Ha2, "Ha2", 410, 19, "hand-down", &TForm1::HideButton},
    {&TForm1::Ha4, "Ha4", 410, 85, "hand-down", &TForm1::HideButton},
    {&TForm1::Ha3, "Ha3", 410, 51, "hand-down", &TForm1::HideButton},
    {&TForm1::Sa4, "Sa4", 284, 144, "hand-right", &TForm1::SaveButton},
    {&TForm1::Sa3, "Sa3", 264, 144, "hand-right", &TForm1::SaveButton},
    {&TForm1::Sa2, "Sa2", 264, 109, "hand-down", &TForm1::SaveButton},
    {&TForm1::Sa1, "Sa1", 284, 109, "hand-left", &TForm1::SaveButton},
    {&TForm1::Eb1, "Eb1", 335, 42, "hand-up", &TForm1::OpenButton},
    {&TForm1::Eb2, "Eb2", 335, 87, "hand-down", &TForm1::HideButton},
};

struct CueSequence {
  TCueGroup group;
  bool leadIn;
  std::array<ImageMember, 4> cues;  // unused places are null
  ButtonMember enabled;
  ButtonMember focus;
};

constexpr CueSequence kCueSequences[] = {
    {TCueGroup::Ea, false, {&TForm1::Ea1, &TForm1::Ea2, nullptr, nullptr}, &TForm1::ExtractButton,
     &TForm1::ExtractButton},
    {TCueGroup::Ha, true, {&TForm1::Ha1, &TForm1::Ha2, &TForm1::Ha3, &TForm1::Ha4}, &TForm1::HideButton,
     &TForm1::HideButton},
    {TCueGroup::Eb, false, {&TForm1::Eb1, &TForm1::Eb2, nullptr, nullptr}, &TForm1::HideButton,
     &TForm1::OpenButton},
    {TCueGroup::Sa, true, {&TForm1::Sa1, &TForm1::Sa2, &TForm1::Sa3, &TForm1::Sa4}, &TForm1::SaveButton,
     &TForm1::SaveButton},
};

struct PixelFormatMessage {
  TPixelFormat format;
  std::array<const char*, 3> lines;  // unused lines are null
};

constexpr const char* kNew24 = "New bitmap will have a 24 bit color format.";
constexpr const char* kLarger = "The file size will be much larger.";

constexpr PixelFormatMessage kPixelFormatMessages[] = {
    {TPixelFormat::pfDevice, {"Selected bitmap has a device dependent format.", kNew24, nullptr}},
    {TPixelFormat::pf1bit, {"Selected bitmap has 1 bit color.", kNew24, kLarger}},
    {TPixelFormat::pf4bit, {"Selected bitmap has 4 bit color.", kNew24, kLarger}},
    {TPixelFormat::pf8bit, {"Selected bitmap has 8 bit color.", kNew24, kLarger}},
    {TPixelFormat::pf15bit, {"Selected bitmap has 15 bit color.", kNew24, kLarger}},
    {TPixelFormat::pf16bit, {"Selected bitmap has 16 bit color.", kNew24, kLarger}},
    {TPixelFormat::pf24bit,
     {"Selected bitmap has 24 bit color.", "New bitmap will have slightly different color resolution.",
      "The color changes should not be noticeable."}},
    {TPixelFormat::pf32bit,
     {"Selected bitmap has 32 bit color.", kNew24, "The color changes might be noticeable."}},
    {TPixelFormat::pfCustom, {"Selected bitmap has a custom color format.", kNew24, nullptr}},
};

QString PixelFormatText(TPixelFormat format) {
  QStringList lines;
  for (const PixelFormatMessage& message : kPixelFormatMessages) {
    if (message.format != format) continue;
    for (const char* line : message.lines)
      if (line) lines << QString::fromLatin1(line);
  }
  return lines.join(QLatin1Char('\n'));
}

// What the open command learnt of the picture it opened last.
TPictureInfo OriginalPicture;

// A JPEG cover's information message, in place of the pixel-format one.
QString JpegCoverText() {
  return QStringLiteral(
      "Selected picture is a JPEG file.\n"
      "A message cannot live in a JPEG file.\n"
      "New picture will be saved as a BMP or PNG file.");
}

// A name ending in ".bmp" promises a bitmap, as it always has: a PNG or JPEG picture under
// it is refused, with its kind as the reason.
void RefuseOtherKindInBmpName(const QString& name, TPictureKind kind) {
  if (kind == TPictureKind::Bmp || !name.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive)) return;
  throw EBitmapError(std::string("the file is a ") + PictureKindName(kind) +
                     " picture, not a bitmap, though its name ends in .bmp");
}

// Saves the carrier as the companion does: where the opened file, unchanged since, is a
// 24-bit bitmap laid out as the carrier will be, the carrier starts as a copy of it and
// only the rows the message changed are written (the working copy holds the opened
// pixels elsewhere); otherwise every row, straight from the working copy.
void SaveCarrierBmp(const std::string& path) {
  const bool sameRows = OriginalPicture.kind == TPictureKind::Bmp &&
                        OriginalBitmap->PixelFormat() == TPixelFormat::pf24bit && OriginalPicture.Unchanged();
  SaveBmpOverFile(*ModifiedBitmap, path, SaveTargets::RegularFilesOnly, sameRows ? OriginalPicture.file.Get() : -1, 1,
                  CarrierRows(BitmapWidth, BitmapHeight, MessageLength));
}

// The folder a file is in, where the save dialogs start.
QString FolderOf(const QString& path) { return path.isEmpty() ? QString() : QFileInfo(path).absolutePath(); }

// The one local file a drag carries, or an empty path.
QString DroppedFile(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return QString();
  const QList<QUrl> urls = mime->urls();
  if (urls.size() != 1 || !urls.constFirst().isLocalFile()) return QString();
  const QString path = urls.constFirst().toLocalFile();
  if (path.isEmpty() || QFileInfo(path).isDir()) return QString();
  return path;
}

// The object, under the name the window's layout gives it.
template <class T>
T* Named(T* object, const char* name) {
  object->setObjectName(QString::fromLatin1(name));
  return object;
}

// Each cue sequence ends by focusing the button to use next, which Return then presses.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* glyph, const QString& caption, int left,
                        int top, const char* description) {
  QPushButton* button = MakeBitBtn(parent, name, glyph, caption, QRect(left, top, 125, 25));
  button->setAccessibleDescription(QString::fromLatin1(description));
  return button;
}

// A preview's size as a screen reader tells it.
QString PictureSize(const TBitmap& bitmap) {
  return QStringLiteral("%1 by %2 pixels").arg(bitmap.Width()).arg(bitmap.Height());
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Velkast"));
  setWindowIcon(ProgramIconImage());
  SetBorder(this, TBorderStyle::bsSingle, biSystemMenu | biMinimize);
  setFont(WindowFont());

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("ClientArea"));
  client->setFixedSize(688, 312);
  setCentralWidget(client);

  CreateMenus();
  CreateCommandButtons(client);
  CreatePreviews(client);
  CreatePanelContents();
  CreateCues(client);
  CreateDialogs();
  ConnectHandlers();
  SetKeyboardOrder(client);

  setAcceptDrops(true);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  PlaceFrameAt(this, QPoint(193, 106));
  SetMainForm(this);
}

void TForm1::CreateMenus() {
  MainMenu1 = Named(menuBar(), "MainMenu1");
  File1 = Named(MainMenu1->addMenu(QStringLiteral("&File")), "File1");
  OpenBitmap1 = Named(File1->addAction(QStringLiteral("&Open Bitmap")), "OpenBitmap1");
  HideAFile1 = Named(File1->addAction(QStringLiteral("Hide a &File\u2026")), "HideAFile1");
  HideAFile1->setEnabled(false);
  N1 = File1->addSeparator();
  Exit1 = Named(File1->addAction(QStringLiteral("E&xit")), "Exit1");
  Help1 = Named(MainMenu1->addMenu(QStringLiteral("&Help")), "Help1");
  Instructions1 = Named(Help1->addAction(QStringLiteral("&Instructions")), "Instructions1");
  N2 = Help1->addSeparator();
  About1 = Named(Help1->addAction(QStringLiteral("&About")), "About1");
  N3 = Help1->addSeparator();
  License1 = Named(Help1->addAction(QStringLiteral("&License")), "License1");
}

// The bottom panel first, then the staircase of command buttons; only Open starts enabled.
void TForm1::CreateCommandButtons(QWidget* client) {
  Panel1 = MakePanel(client, "Panel1", QRect(0, 253, 688, 59));
  OpenButton = MakeButton(client, "OpenButton", "open", QStringLiteral("Open a New Bitmap"), 256, 15,
                          "Choose a BMP, PNG or JPEG picture to read a message from or to hide one in");
  ExtractButton = MakeButton(client, "ExtractButton", "extract", QStringLiteral("Extract Message"), 280, 60,
                             "Show the message hidden in the opened picture");
  HideButton = MakeButton(client, "HideButton", "hide", QStringLiteral("Hide New Message"), 304, 105,
                          "Type a message to hide in a copy of the opened picture");
  SaveButton = MakeButton(client, "SaveButton", "save", QStringLiteral("Save Bitmap"), 304, 140,
                          "Save the copy that carries the message as a BMP or PNG file");
  HelpButton = MakeButton(client, "HelpButton", "help", QStringLiteral("Help - Instructions"), 280, 185,
                          "Show how to use Velkast");
  ExtractButton->setEnabled(false);
  HideButton->setEnabled(false);
  SaveButton->setEnabled(false);
}

void TForm1::CreatePreviews(QWidget* client) {
  OriginalImage = new TImage(client);
  OriginalImage->setObjectName(QStringLiteral("OriginalImage"));
  OriginalImage->setGeometry(0, 3, PreviewSize, PreviewSize);
  OriginalImage->setAccessibleName(QStringLiteral("Original image"));
  Bevel1 = new TBevel(client);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setGeometry(0, 0, 688, 3);
  ModifiedImage = new TImage(client);
  ModifiedImage->setObjectName(QStringLiteral("ModifiedImage"));
  ModifiedImage->setGeometry(438, 3, PreviewSize, PreviewSize);
  ModifiedImage->setAccessibleName(QStringLiteral("New image"));
}

// Close and the two previews' captions.
void TForm1::CreatePanelContents() {
  const QFont labelFont = WindowFont(19);
  CloseButton = MakeButton(Panel1, "CloseButton", "close", QStringLiteral("&Close"), 280, 17, "Close Velkast");
  Label1 = new QLabel(QStringLiteral("Original Image"), Panel1);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFont(labelFont);
  Label1->setGeometry(64, 16, 122, 24);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label2 = new QLabel(QStringLiteral("New Image"), Panel1);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setFont(labelFont);
  Label2->setGeometry(515, 16, 96, 24);
  Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TForm1::CreateCues(QWidget* client) {
  for (const CuePlace& place : kCuePlaces) {
    auto* cue = new TImage(client);
    cue->setGeometry(place.left, place.top, 16, 16);
    cue->SetPicture(Picture(QString::fromLatin1(place.hand)));
    cue->setVisible(false);
    cue->setObjectName(QString::fromLatin1(place.name));
    cue->setAccessibleName(QStringLiteral("Hand pointing to ") + (this->*place.pointsTo)->text());
    this->*place.cue = cue;
  }
}

void TForm1::CreateDialogs() {
  OpenPictureDialog1 = new TOpenPictureDialog(this);
  OpenPictureDialog1->setObjectName(QStringLiteral("OpenPictureDialog1"));
  OpenPictureDialog1->setWindowTitle(QStringLiteral("Select New Bitmap"));
  OpenPictureDialog1->SetFilter(kOpenFilter);
  OpenPictureDialog1->setDefaultSuffix(QStringLiteral("bmp"));
  SaveDialog1 = new TSaveDialog(this);
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
  SaveDialog1->setWindowTitle(QStringLiteral("Save Bitmap As"));
  SaveDialog1->SetFilter(kSaveFilter);
  SaveDialog1->setDefaultSuffix(QStringLiteral("bmp"));
  // A name typed without an extension gets that of the kind of file chosen.
  connect(SaveDialog1, &QFileDialog::filterSelected, SaveDialog1, [this](const QString& filter) {
    SaveDialog1->setDefaultSuffix(filter.startsWith(QStringLiteral("PNG")) ? QStringLiteral("png") : QStringLiteral("bmp"));
  });
  OpenDialog1 = new TFileDialog(this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1->setWindowTitle(QStringLiteral("Select File to Hide"));
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->SetFilter(QStringLiteral("All Files (*)|*"));
}

// Every handler runs guarded: an escaping error goes to the error display.
void TForm1::ConnectHandlers() {
  const auto wire = [this](auto* source, auto signal, void (TForm1::*handler)()) {
    connect(source, signal, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
  };
  wire(OpenButton, &QPushButton::clicked, &TForm1::OpenButtonClick);
  wire(OpenBitmap1, &QAction::triggered, &TForm1::OpenBitmap1Click);
  wire(ExtractButton, &QPushButton::clicked, &TForm1::ExtractButtonClick);
  wire(HideButton, &QPushButton::clicked, &TForm1::HideButtonClick);
  wire(HideAFile1, &QAction::triggered, &TForm1::HideAFile1Click);
  // Hide a File is there whenever Hide New Message is.
  HideButton->installEventFilter(this);
  wire(SaveButton, &QPushButton::clicked, &TForm1::SaveButtonClick);
  wire(HelpButton, &QPushButton::clicked, &TForm1::HelpButtonClick);
  wire(Instructions1, &QAction::triggered, &TForm1::Instructions1Click);
  wire(About1, &QAction::triggered, &TForm1::About1Click);
  wire(License1, &QAction::triggered, &TForm1::License1Click);
  wire(Exit1, &QAction::triggered, &TForm1::Exit1Click);
  connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
}

// Only the six buttons take the focus, in the staircase's order; Open has it first.
void TForm1::SetKeyboardOrder(QWidget* client) {
  for (QWidget* w : std::initializer_list<QWidget*>{client, Panel1, Label1, Label2}) w->setFocusPolicy(Qt::NoFocus);
  setTabOrder(OpenButton, ExtractButton);
  setTabOrder(ExtractButton, HideButton);
  setTabOrder(HideButton, SaveButton);
  setTabOrder(SaveButton, HelpButton);
  setTabOrder(HelpButton, CloseButton);
  OpenButton->setFocus();
}

void TForm1::Exit1Click() { close(); }

void TForm1::Instructions1Click() { InformationWindows.ShowHelp(); }

void TForm1::About1Click() { InformationWindows.ShowAbout(); }

void TForm1::HelpButtonClick() { Instructions1Click(); }

void TForm1::OpenBitmap1Click() { OpenButtonClick(); }

void TForm1::License1Click() {
  InformationWindows.ShowLicense();
  RepaintMainWindow();
}

void TForm1::FormClose() {
  delete OriginalBitmap;
  OriginalBitmap = nullptr;
  delete ModifiedBitmap;
  ModifiedBitmap = nullptr;
}

void TForm1::closeEvent(QCloseEvent* event) {
  Guarded([this] { FormClose(); });
  event->accept();
}

void TForm1::RepaintMainWindow() {
  update();
  repaint();
}

void TForm1::HideAllCues() {
  for (const CuePlace& place : kCuePlaces) (this->*place.cue)->setVisible(false);
}

void TForm1::ShowCue(TImage* cue) {
  cue->setVisible(true);
  RepaintMainWindow();
  Sleep(CueDelay);
}

void TForm1::RunCueSequence(TCueGroup group) {
  for (const CueSequence& sequence : kCueSequences) {
    if (sequence.group != group) continue;
    if (sequence.leadIn) Sleep(2 * CueDelay);
    for (ImageMember cue : sequence.cues)
      if (cue) ShowCue(this->*cue);
    (this->*sequence.enabled)->setEnabled(true);
    (this->*sequence.focus)->setFocus();
    RepaintMainWindow();
  }
}

void TForm1::ClearPreviews() {
  // The whole preview box: PreviewSize plus one each way covers the canvas.
  const QRect box(0, 0, PreviewSize + 1, PreviewSize + 1);
  const QColor silver(192, 192, 192);
  OriginalImage->FillRect(box, silver);
  ModifiedImage->FillRect(box, silver);
  OriginalImage->setAccessibleDescription(QString());
  ModifiedImage->setAccessibleDescription(QString());
}

void TForm1::FitPreview(std::int32_t W, std::int32_t H) {
  // The scales are single precision, as the drawing was always laid out with them; the
  // products are exact and then truncated.
  const float sx = static_cast<float>(static_cast<double>(PreviewSize) / W);
  const float sy = static_cast<float>(static_cast<double>(PreviewSize) / H);
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = PreviewSize;
  std::int32_t height = PreviewSize;
  // At least one pixel across the short side, so a very wide or very tall picture shows.
  if (sx > sy) {
    width = std::max(1, static_cast<std::int32_t>(static_cast<double>(W) * static_cast<double>(sy)));
    left = (PreviewSize - width) / 2;
  } else {
    height = std::max(1, static_cast<std::int32_t>(static_cast<double>(H) * static_cast<double>(sx)));
    top = (PreviewSize - height) / 2;
  }
  PreviewRect = TRect{left, top, left + width, top + height};
}

void TForm1::DrawPreview(TImage* image, const TBitmap& bitmap) {
  const QRect target(PreviewRect.Left, PreviewRect.Top, PreviewRect.Right - PreviewRect.Left,
                     PreviewRect.Bottom - PreviewRect.Top);
  image->StretchDraw(target, PictureOf(bitmap));
  image->setAccessibleDescription(PictureSize(bitmap));
}

// Size, pixel format and pixels in one step: setting the height first, on the old width,
// could ask for a picture far larger than either (20000 x 10, then 10 x 50000).
void MakeWorkingCopy() { ModifiedBitmap->AssignAs24Bit(*OriginalBitmap); }

void TForm1::BeginCommand(std::initializer_list<QPushButton*> buttons) {
  // Qt hands the focus of a button being disabled to the next one in the tab order, so
  // the next key would press Help; the user goes on from OpenButton instead.
  QWidget* focused = focusWidget();
  focusBefore_ = focused;
  for (QPushButton* button : buttons) button->setEnabled(false);
  if (focused && !focused->isEnabled()) OpenButton->setFocus();
  HideAllCues();
  RepaintMainWindow();
}

void TForm1::KeepFocus() {
  QWidget* before = focusBefore_;
  if (before && before->isEnabled() && before->isVisibleTo(this))
    before->setFocus();
  else
    OpenButton->setFocus();
}

void TForm1::ResetForOpen() {
  BitmapOk = true;
  HasMessage = false;
  BeginCommand({ExtractButton, HideButton, SaveButton});
  PreviewRect = TRect{0, 0, PreviewSize + 1, PreviewSize + 1};
}

void TForm1::OpenButtonClick() {
  ResetForOpen();
  if (!OpenPictureDialog1->Execute()) {
    KeepFocus();
    return;
  }
  BitmapFileName = OpenPictureDialog1->FileName();
  OpenChosenFile();
}

void TForm1::OpenGivenFile(const QString& path) {
  ResetForOpen();
  // As if chosen in the open dialog, which starts with it next time.
  OpenPictureDialog1->Confirm(path);
  BitmapFileName = path;
  OpenChosenFile();
}

void TForm1::OpenChosenFile() {
  ClearPreviews();
  OriginalPicture = TPictureInfo();
  QString reason;
  try {
    const TBusyCursor busy;
    // A failed load leaves OriginalBitmap empty, and it is not used until a load succeeds.
    OriginalPicture = LoadPictureFile(LocalPath(BitmapFileName), *OriginalBitmap, LoadOptions{.intoOwnMemory = true},
                                      [](TPictureKind kind) { RefuseOtherKindInBmpName(BitmapFileName, kind); });
  } catch (const std::exception& error) {
    BitmapOk = false;
    reason = SaveFailureDetail(error);
  } catch (...) {
    BitmapOk = false;
  }
  if (!BitmapOk) {
    MessageDlg(QStringLiteral("Cannot Open File: ") + BitmapFileName, TMsgDlgType::mtError, reason);
  } else {
    BitmapHeight = OriginalBitmap->Height();
    BitmapWidth = OriginalBitmap->Width();
    const QString tooSmall = QStringLiteral("Selected Bitmap is too small for a buried message.");
    if (BitmapHeight < MinCarrierHeight) {
      MessageDlg(tooSmall, TMsgDlgType::mtWarning);
      BitmapOk = false;
    }
    if (BitmapWidth < MinCarrierWidth) {
      MessageDlg(tooSmall, TMsgDlgType::mtWarning);
      BitmapOk = false;
    }
  }
  if (!BitmapOk) {
    KeepFocus();
    return;
  }

  const bool jpeg = OriginalPicture.kind == TPictureKind::Jpeg;
  {
    const TBusyCursor busy;
    FitPreview(BitmapWidth, BitmapHeight);
    DrawPreview(OriginalImage, *OriginalBitmap);
    RepaintMainWindow();
    // No message survives in a JPEG file, whatever its pixels look like.
    if (OriginalBitmap->PixelFormat() == TPixelFormat::pf24bit && !jpeg) {
      HasMessage = HasMarker(*OriginalBitmap, BitmapWidth);
    }
  }
  if (HasMessage) {
    RunCueSequence(TCueGroup::Ea);
    return;
  }
  MessageDlg(jpeg ? JpegCoverText() : PixelFormatText(OriginalPicture.formatClass), TMsgDlgType::mtInformation);
  {
    const TBusyCursor busy;
    MakeWorkingCopy();
    DrawPreview(ModifiedImage, *ModifiedBitmap);
    RepaintMainWindow();
  }
  RunCueSequence(TCueGroup::Ha);
}

void TForm1::ExtractButtonClick() {
  BeginCommand({ExtractButton, HideButton, SaveButton});
  MessageLength = ReadLengthHeader(*OriginalBitmap);
  if (!IsPlausibleLength(MessageLength, BitmapWidth, BitmapHeight)) {
    MessageDlg(QStringLiteral("False Alarm! - Selected bitmap does not contain a message."),
               TMsgDlgType::mtInformation);
    {
      const TBusyCursor busy;
      MakeWorkingCopy();
      DrawPreview(ModifiedImage, *ModifiedBitmap);
    }
    HideButton->setEnabled(true);
    HideButton->setFocus();
    RepaintMainWindow();
    HasMessage = false;
    return;
  }
  // The extracted bytes live until the end of the command.
  std::string message;
  {
    const TBusyCursor busy;
    message = ExtractPayload(*OriginalBitmap, BitmapWidth, BitmapHeight, MessageLength);
  }
  OldMsg->SetSaveFolder(FolderOf(BitmapFileName));
  // A sealed message is shown opened once its passphrase is given; Cancel shows the block.
  if (const std::optional<Secret> opened = IsSealedMessage(message) ? OpenSealedMessage(this, message) : std::nullopt) {
    if (IsAttachment(opened->View()))
      ShowAttachedFile(opened->View());
    else
      OldMsg->ShowMessage(opened->View(), IsUtf8(opened->View()) ? TMemo::TEncoding::Utf8 : TMemo::TEncoding::Cp1252,
                          TOldMsg::TMessageKind::Opened);
  } else if (IsAttachment(message)) {
    ShowAttachedFile(message);
  } else {
    OldMsg->ShowMessage(message);  // its modal result is not used
  }
  RunCueSequence(TCueGroup::Eb);
}

void TForm1::ShowAttachedFile(std::string_view message) {
  const auto read = ReadAttachment(message);
  if (const auto* damage = std::get_if<AttachmentDamage>(&read)) {
    MessageDlg(QStringLiteral("The file this picture carries is damaged, so it cannot be saved."), TMsgDlgType::mtError,
               QStringLiteral("The damage: %1.").arg(QString::fromLatin1(DescribeDamage(*damage))));
    return;
  }
  const AttachedFile& file = std::get<AttachedFile>(read);
  OldMsg->ShowAttachedFile(file.name, file.bytes, FolderOf(BitmapFileName));
}

void TForm1::HideButtonClick() {
  BeginCommand({ExtractButton, SaveButton});
  {
    const TBusyCursor busy;
    MakeWorkingCopy();
  }
  MaxMessageLength = ComputeMaxMessageLength(BitmapWidth, BitmapHeight);
  // A message sealed in the window comes as its block.
  const std::optional<std::string> text = NewMsg->AskForMessage(MaxMessageLength, SealedMessageLimit(MaxMessageLength));
  if (!text) {
    KeepFocus();
    return;
  }
  WriteMessage([&text] { return *text; });
}

void TForm1::HideAFile1Click() {
  // 1. The file, from the open dialog; cancelled, nothing has changed.
  OpenDialog1->SetStartFolder(FolderOf(BitmapFileName));
  if (!OpenDialog1->Execute()) return;
  // 2. The command begins as Hide New Message does, with a fresh working copy.
  BeginCommand({ExtractButton, SaveButton});
  {
    const TBusyCursor busy;
    MakeWorkingCopy();
  }
  MaxMessageLength = ComputeMaxMessageLength(BitmapWidth, BitmapHeight);
  // 3. The file read, if it fits; else a box has said why.
  const std::optional<int> sealedLimit = SealedMessageLimit(MaxMessageLength);
  TFileRoom room;
  std::optional<TFileToHide> file =
      ReadFileToHide(OpenDialog1->FileName(), static_cast<std::size_t>(MaxMessageLength),
                     sealedLimit ? std::optional<std::size_t>(static_cast<std::size_t>(*sealedLimit)) : std::nullopt, room);
  // 4. The "Hide a File" window; OK leads where the new-message window's OK leads.
  std::optional<THideFileChoice> choice = file ? AskToHideFile(this, *file, room) : std::nullopt;
  if (!choice) {
    KeepFocus();
    return;
  }
  // 5. The file's envelope, sealed where asked.
  WriteMessage([&] {
    std::string stored = choice->passphrase ? SealNewMessage(file->envelope, *choice->passphrase)
                                            : std::string(file->envelope.View());
    file.reset();
    return stored;
  });
}

void TForm1::WriteMessage(const std::function<std::string()>& message) {
  {
    const TBusyCursor busy;
    const std::string padded = PadToTriplets(message());
    MessageLength = static_cast<std::int32_t>(padded.size());
    WriteCarrier(*ModifiedBitmap, BitmapWidth, BitmapHeight, padded);  // marker, MessageLength, payload
    DrawPreview(ModifiedImage, *ModifiedBitmap);
    RepaintMainWindow();
  }
  RunCueSequence(TCueGroup::Sa);
}

void TForm1::SaveButtonClick() {
  SaveDialog1->SetStartFolder(FolderOf(BitmapFileName));
  if (!SaveDialog1->Execute()) return;
  const QString path = SaveDialog1->FileName();
  // A name whose kind of file would lose the message is refused before anything changes,
  // so that the carrier can still be saved under another.
  std::optional<TCarrierFile> file;
  try {
    file = CarrierFileFor(LocalPath(path));
  } catch (const std::exception& error) {
    MessageDlg(QStringLiteral("Error - Cannot Save File: ") + path, TMsgDlgType::mtError, SaveFailureDetail(error));
    return;
  }
  OpenButton->setFocus();
  BeginCommand({ExtractButton, HideButton, SaveButton});
  // Anything but a regular file or a new name (a FIFO with no reader) is refused at once.
  // The reason goes beneath the box's text.
  QString reason;
  try {
    const TBusyCursor busy;
    if (*file == TCarrierFile::Png) {
      SavePngToFile(*ModifiedBitmap, LocalPath(path), SaveTargets::RegularFilesOnly);
    } else {
      SaveCarrierBmp(LocalPath(path));
    }
    return;
  } catch (const std::exception& error) {
    reason = SaveFailureDetail(error);
  } catch (...) {
  }
  MessageDlg(QStringLiteral("Error - Cannot Save File: ") + path, TMsgDlgType::mtError, reason);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == HideButton && event->type() == QEvent::EnabledChange) HideAFile1->setEnabled(HideButton->isEnabled());
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (DroppedFile(event->mimeData()).isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(event->mimeData());
  if (path.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Opened once the drop is finished, so the dragging program is not kept waiting.
  QMetaObject::invokeMethod(
      this, [this, path] { Guarded([this, &path] { OpenGivenFile(path); }); }, Qt::QueuedConnection);
}

}  // namespace velkast
