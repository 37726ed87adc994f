#include "app/VelkastProgram.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageLogger>
#include <QWindow>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/Art.h"
#include "app/VelkastAbout.h"
#include "app/VelkastHelp.h"
#include "app/VelkastLicense.h"
#include "platform/qt/Application.h"
#include "ui/VelkastNewMsg.h"
#include "ui/VelkastOldMsg.h"
#include "ui/Velkastcode.h"

namespace velkast {

namespace {

std::function<void()>& StartupHook() {
  static std::function<void()> hook;
  return hook;
}

constexpr const char* kNoDisplay =
    "velkast: needs a graphical display, and none could be opened (velkast-cli works without one)\n";

// Qt ends the process with a screenful of its own text when it finds no display to open
// windows on. While the application object is made, Qt's messages are held (from any
// thread Qt starts meanwhile): a fatal one becomes the one line above and exit status 1,
// the others are passed on afterwards.
class HeldMessages {
 public:
  HeldMessages() : previous_(qInstallMessageHandler(&Hold)) {}
  ~HeldMessages() {
    qInstallMessageHandler(previous_);
    std::vector<Message> messages;
    {
      const std::lock_guard<std::mutex> lock(Mutex());
      messages.swap(Messages());
    }
    for (const Message& m : messages) {
      const QMessageLogger logger(m.file.c_str(), m.line, m.function.c_str(), m.category.c_str());
      switch (m.type) {
        case QtDebugMsg: logger.debug("%s", qUtf8Printable(m.text)); break;
        case QtInfoMsg: logger.info("%s", qUtf8Printable(m.text)); break;
        case QtWarningMsg: logger.warning("%s", qUtf8Printable(m.text)); break;
        default: logger.critical("%s", qUtf8Printable(m.text)); break;
      }
    }
  }
  HeldMessages(const HeldMessages&) = delete;
  HeldMessages& operator=(const HeldMessages&) = delete;

 private:
  struct Message {
    QtMsgType type;
    std::string file, function, category;
    int line;
    QString text;
  };
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<Message>& Messages() {
    static std::vector<Message> messages;
    return messages;
  }
  static std::string Copy(const char* s) { return s ? std::string(s) : std::string(); }
  static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
      std::fputs(kNoDisplay, stderr);
      std::fflush(stderr);
      std::_Exit(1);
    }
    const std::lock_guard<std::mutex> lock(Mutex());
    Messages().push_back({type, Copy(context.file), Copy(context.function), Copy(context.category), context.line, text});
  }

  const QtMessageHandler previous_;
};

// Runs `then` once, when the window is first exposed, and goes.
class TExposureWatcher : public QObject {
 public:
  TExposureWatcher(QWindow* window, std::function<void()> then) : QObject(window), then_(std::move(then)) {
    window->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      watched->removeEventFilter(this);
      then_();
      deleteLater();
    }
    return false;
  }

 private:
  std::function<void()> then_;
};

}  // namespace

constexpr const char* kUsage =
    "Usage: velkast [--help | --version] [FILE]\n"
    "\n"
    "Opens the Velkast window, in which a text message is hidden in the pixels of a\n"
    "24-bit copy of a BMP picture and read back again; with FILE, opens that picture in\n"
    "it as if it had been chosen with Open a New Bitmap. The program needs a graphical\n"
    "display; velkast-cli does the same work from a shell without one. Any other\n"
    "argument is ignored.\n"
    "\n"
    "  -h, --help     print this text\n"
    "  -V, --version  print the version\n";

const char* UsageText() { return kUsage; }

const char* VersionText() { return "velkast " VELKAST_VERSION "\n"; }

TCommandLine ReadCommandLine(int argc, const char* const* argv) {
  TCommandLine line;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (options && std::strcmp(a, "--") == 0) {
      options = false;
    } else if (options && a[0] == '-') {
      if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) return {TStartRequest::Help, {}};
      if (std::strcmp(a, "--version") == 0 || std::strcmp(a, "-V") == 0) return {TStartRequest::Version, {}};
    } else if (!line.file && a[0] != '\0') {
      line.file = a;
    }
  }
  return line;
}

void CreateWindows() {
  Form1 = new TForm1();
  AboutBox = new TAboutBox(Form1);
  HelpForm = new THelpForm(Form1);
  OldMsg = new TOldMsg(Form1);
  NewMsg = new TNewMsg(Form1);
  LicenseForm = new TLicenseForm(Form1);
  Form1->InformationWindows = {
      [] { HelpForm->ShowModal(); },
      [] {
        const std::unique_ptr<TAboutBox> box(new TAboutBox(Form1));
        box->ShowModal();
      },
      [] { LicenseForm->ShowModal(); },
  };
}

void DestroyWindows() {
  delete Form1;
  Form1 = nullptr;
  AboutBox = nullptr;
  HelpForm = nullptr;
  OldMsg = nullptr;
  NewMsg = nullptr;
  LicenseForm = nullptr;
}

void SetStartupHook(std::function<void()> hook) { StartupHook() = std::move(hook); }

// Opens `path` in the main window once the window is on the screen, so that the open's
// boxes stand over it and its cues are seen.
void OpenWhenShown(const QString& path) {
  QWindow* window = Form1->windowHandle();
  const auto open = [path] {
    QMetaObject::invokeMethod(
        Form1, [path] { Guarded([&path] { Form1->OpenGivenFile(path); }); }, Qt::QueuedConnection);
  };
  if (!window || window->isExposed()) {
    open();
    return;
  }
  // Waits for the first exposure, then goes.
  auto* watcher = new TExposureWatcher(window, open);
  (void)watcher;
}

int VelkastMain(int argc, char** argv) {
  const TCommandLine line = ReadCommandLine(argc, argv);
  switch (line.request) {
    case TStartRequest::Help: return std::fputs(kUsage, stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
    case TStartRequest::Version: return std::fputs(VersionText(), stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
    case TStartRequest::Run: break;
  }
  // Qt sees the program's name only, so none of its own options (-title, -style, ...)
  // changes a window.
  int qtArgc = argc > 0 ? 1 : 0;
  std::optional<HeldMessages> held(std::in_place);
  TApplication application(qtArgc, argv);
  held.reset();
  QApplication::setApplicationName(QStringLiteral("Velkast"));
  QGuiApplication::setDesktopFileName(QStringLiteral("velkast"));
  QApplication::setWindowIcon(ProgramIconImage());
  QApplication::setQuitOnLastWindowClosed(true);
  try {
    CreateWindows();
    if (StartupHook()) StartupHook()();
    Form1->show();
    // Named relative to where the program started, the file is shown by its full path.
    if (line.file) OpenWhenShown(QFileInfo(QFile::decodeName(QByteArray(line.file->c_str()))).absoluteFilePath());
    application.exec();
  } catch (const std::exception& error) {
    ShowException(error);
  }
  DestroyWindows();
  return 0;
}

}  // namespace velkast
