#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;

namespace velkast {

class TBevel;
class TBitmap;
class TFileDialog;
class TImage;
class TOpenPictureDialog;
class TSaveDialog;

// A rectangle given by its edges; right and bottom are exclusive.
struct TRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

// The groups of cue pictures: each leads the eye to the button to use next.
enum class TCueGroup { Ea, Ha, Eb, Sa };

// How the main window shows the information windows, which are the application frame's:
// the frame hands these over when it creates the windows, so that this module needs
// nothing of it. ShowAbout shows an About box made for that showing alone.
struct TInformationWindows {
  std::function<void()> ShowHelp;
  std::function<void()> ShowAbout;
  std::function<void()> ShowLicense;
};

// The main window: the two previews, the command buttons in a staircase, the cues and
// the menu. Its handlers are the program's commands.
class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* parent = nullptr);

  QMenuBar* MainMenu1;
  QMenu* File1;
  QAction* OpenBitmap1;
  QAction* HideAFile1;  // available whenever HideButton is
  QAction* N1;
  QAction* Exit1;
  QMenu* Help1;
  QAction* Instructions1;
  QAction* N2;
  QAction* About1;
  QFrame* Panel1;
  QPushButton* OpenButton;
  QPushButton* ExtractButton;
  QPushButton* HideButton;
  QPushButton* SaveButton;
  QPushButton* HelpButton;
  TImage* OriginalImage;
  TBevel* Bevel1;
  TImage* ModifiedImage;
  QPushButton* CloseButton;
  QLabel* Label1;
  QLabel* Label2;
  TImage* Ea1;
  TImage* Ea2;
  TImage* Ha1;
  TImage* Ha2;
  TImage* Ha4;
  TImage* Ha3;
  TImage* Sa4;
  TImage* Sa3;
  TImage* Sa2;
  TImage* Sa1;
  TImage* Eb1;
  TImage* Eb2;
  TOpenPictureDialog* OpenPictureDialog1;
  TSaveDialog* SaveDialog1;
  TFileDialog* OpenDialog1;  // the file to hide, of any kind
  QAction* N3;
  QAction* License1;

  void Exit1Click();
  void Instructions1Click();
  void About1Click();
  void HelpButtonClick();
  void OpenBitmap1Click();
  void OpenButtonClick();
  void SaveButtonClick();
  void ExtractButtonClick();
  void HideButtonClick();
  void HideAFile1Click();
  void FormClose();
  void License1Click();

  TInformationWindows InformationWindows;

  // The mechanisms the commands show their progress with.
  void RepaintMainWindow();
  void HideAllCues();
  void ShowCue(TImage* cue);
  void RunCueSequence(TCueGroup group);
  void ClearPreviews();
  void FitPreview(std::int32_t W, std::int32_t H);
  void DrawPreview(TImage* image, const TBitmap& bitmap);

  // Opens a file as the open command does once its dialog has given the path: a file
  // dropped on the window or named on the command line.
  void OpenGivenFile(const QString& path);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The steps of building the window, in the order they run.
  void CreateMenus();
  void CreateCommandButtons(QWidget* client);
  void CreatePreviews(QWidget* client);
  void CreatePanelContents();
  void CreateCues(QWidget* client);
  void CreateDialogs();
  void ConnectHandlers();
  void SetKeyboardOrder(QWidget* client);

  // How every command begins: notes the control with the focus, disables the buttons (if
  // one of them had the focus, OpenButton takes it), hides all cues and repaints.
  void BeginCommand(std::initializer_list<QPushButton*> buttons);
  // How a command that leaves the focus unchanged ends: the focus goes back to the control
  // that had it when the command began where that control is enabled, else to OpenButton.
  void KeepFocus();
  void ResetForOpen();
  void OpenChosenFile();
  // How a hide ends once its message is known: the bytes `message` gives (sealing them
  // where asked) padded and written into the working copy under the busy cursor, the copy
  // drawn, and the cues leading to Save Bitmap.
  void WriteMessage(const std::function<std::string()>& message);
  // What Extract shows of a message that is a file: its name and size in the
  // hidden-message window, or a box for a damaged one.
  void ShowAttachedFile(std::string_view message);

  QPointer<QWidget> focusBefore_;
};

extern TForm1* Form1;

// The shared bitmaps and the path of the bitmap last chosen.
extern TBitmap* OriginalBitmap;
extern TBitmap* ModifiedBitmap;
extern QString BitmapFileName;

// The state the main window's commands share.
inline constexpr std::int32_t PreviewSize = 250;
inline constexpr int CueDelay = 150;
extern bool BitmapOk;
extern bool HasMessage;
extern std::int32_t BitmapWidth;
extern std::int32_t BitmapHeight;
extern TRect PreviewRect;
extern std::int32_t MessageLength;
extern std::int32_t MaxMessageLength;

// Makes ModifiedBitmap a 24-bit copy of OriginalBitmap of the same size.
void MakeWorkingCopy();

// (Re)creates the two empty bitmaps and empties the shared state, as at start-up.
void InitializeVelkastcode();

}  // namespace velkast
