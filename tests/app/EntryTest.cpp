// Runs the program's entry as a whole, several times, acting on it from timers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/VelkastAbout.h"
#include "app/VelkastHelp.h"
#include "app/VelkastLicense.h"
#include "app/VelkastProgram.h"
#include "platform/bitmap/BmpWriter.h"
#include "platform/bitmap/TBitmap.h"
#include "support/ModalDriver.h"
#include "support/ProgramWindows.h"
#include "ui/VelkastNewMsg.h"
#include "ui/VelkastOldMsg.h"
#include "ui/Velkastcode.h"

namespace velkast {
namespace {

using test::ModalDriver;

// Counts the close and show events the main window gets.
class EventCounter : public QObject {
 public:
  int closes = 0;
  int shows = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Close) ++closes;
    if (e->type() == QEvent::Show) ++shows;
    return false;
  }
};

struct Outcome {
  int exitCode = -1;
  int closes = 0;
  int shows = 0;
  bool bitmapsReleased = false;
  bool windowsGone = false;
};

// Starts the program with the given arguments; `started` runs once the windows exist,
// `running` once the event loop has started. A run that does not end fails.
Outcome RunProgram(std::vector<std::string> args, std::function<void()> started, std::function<void()> running) {
  static EventCounter* counter = nullptr;
  static QPointer<QWidget> main;
  static QPointer<QWidget> help;
  Outcome outcome;
  InitializeVelkastcode();
  SetStartupHook([&] {
    counter = new EventCounter;
    counter->setParent(qApp);
    main = Form1;
    help = HelpForm;
    Form1->installEventFilter(counter);
    QTimer::singleShot(10000, qApp, [] {
      ADD_FAILURE() << "the program did not end";
      QCoreApplication::exit(1);
    });
    QTimer::singleShot(0, qApp, [&] {
      if (running) running();
      outcome.closes = counter->closes;
      outcome.shows = counter->shows;
    });
    if (started) started();
    outcome.shows = counter->shows;
  });
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(args.size());
  outcome.exitCode = VelkastMain(argc, argv.data());
  SetStartupHook({});
  outcome.bitmapsReleased = OriginalBitmap == nullptr && ModifiedBitmap == nullptr;
  outcome.windowsGone = main.isNull() && help.isNull() && Form1 == nullptr && HelpForm == nullptr;
  return outcome;
}

TEST(Entry, StartUpCreatesTheWindowsInOrderAndTheEmptyState) {
  bool checked = false;
  const Outcome outcome = RunProgram(
      {"velkast"},
      [&] {
        ASSERT_NE(Form1, nullptr);
        EXPECT_EQ(Form1->parentWidget(), nullptr);
        const std::vector<QWidget*> owned = {AboutBox, HelpForm, OldMsg, NewMsg, LicenseForm};
        qsizetype last = -1;
        for (QWidget* w : owned) {
          ASSERT_NE(w, nullptr);
          EXPECT_EQ(w->parentWidget(), Form1);
          EXPECT_FALSE(w->isVisible());
          const qsizetype at = Form1->children().indexOf(w);
          EXPECT_GT(at, last) << "created out of order: " << qPrintable(w->objectName());
          last = at;
        }
        ASSERT_NE(OriginalBitmap, nullptr);
        ASSERT_NE(ModifiedBitmap, nullptr);
        EXPECT_NE(OriginalBitmap, ModifiedBitmap);
        EXPECT_TRUE(OriginalBitmap->Empty());
        EXPECT_TRUE(ModifiedBitmap->Empty());
        EXPECT_TRUE(BitmapFileName.isEmpty());
        EXPECT_FALSE(QApplication::windowIcon().isNull());
        // The window system matches the windows to the installed velkast.desktop by it.
        EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("velkast"));
      },
      [&] {
        EXPECT_TRUE(QTest::qWaitForWindowActive(Form1));
        EXPECT_TRUE(Form1->isVisible());
        EXPECT_FALSE(Form1->ExtractButton->isEnabled());
        EXPECT_FALSE(Form1->HideButton->isEnabled());
        EXPECT_FALSE(Form1->SaveButton->isEnabled());
        EXPECT_TRUE(Form1->OpenButton->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), Form1->OpenButton);
        checked = true;
        Form1->close();
      });
  EXPECT_TRUE(checked);
  EXPECT_EQ(outcome.exitCode, 0);
}

// Each way of closing the main window runs its close once, releases the two bitmaps,
// ends the program with exit code 0 and takes the windows with it.
TEST(Entry, EveryWayOfClosingEndsTheProgramOnce) {
  struct Case {
    const char* way;
    std::function<void()> close;
  };
  const Case cases[] = {
      {"Exit1", [] { Form1->Exit1->trigger(); }},
      {"CloseButton", [] { QTest::mouseClick(Form1->CloseButton, Qt::LeftButton); }},
      {"title bar", [] { Form1->windowHandle()->close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    const Outcome outcome = RunProgram({"velkast"}, nullptr, [&] {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
      c.close();
    });
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.closes, 1);
    EXPECT_TRUE(outcome.bitmapsReleased);
    EXPECT_TRUE(outcome.windowsGone);
  }
}

// A file named on the command line opens once the main window shows, as if chosen in the
// open dialog, boxes and cues included; named relative to the folder the program started
// in, it is known by its full path. Every other argument, Qt's own options among them, is
// ignored: Qt is given none.
TEST(Entry, AFileNamedOnTheCommandLineOpensAsIfChosen) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // 24-bit bitmaps the program opens without complaint, and leads on to Hide.
  TBitmap cover;
  cover.SetSize(16, 8);
  for (const char* name : {"cover.bmp", "-dashed.bmp"})
    SaveBmpFile(cover, QFile::encodeName(dir.filePath(QString::fromLatin1(name))).toStdString());
  const std::string full = QFile::encodeName(dir.filePath(QStringLiteral("cover.bmp"))).toStdString();
  // Started in the folder, and back where the test began however it ends.
  struct BackWhereItBegan {
    const QString folder = QDir::currentPath();
    ~BackWhereItBegan() { QDir::setCurrent(folder); }
  } back;
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  const struct {
    std::vector<std::string> args;
    QString opened;        // BitmapFileName afterwards; empty: nothing opened
    QString box;           // the box's title, if one comes
    bool hideEnabled;
  } cases[] = {
      {{"velkast", full, "second.bmp", "-title", "Foo", "-platform", "offscreen"}, dir.filePath("cover.bmp"),
       "Information", true},
      {{"velkast", "cover.bmp"}, dir.filePath("cover.bmp"), "Information", true},
      {{"velkast", "--", "-dashed.bmp"}, dir.filePath("-dashed.bmp"), "Information", true},
      {{"velkast", "missing.bmp"}, dir.filePath("missing.bmp"), "Error", false},
      {{"velkast", "-title", "-x", ""}, QString(), QString(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<ModalDriver::Box> boxes;
    const Outcome outcome = RunProgram(c.args, nullptr, [&] {
      ModalDriver driver;
      if (!c.box.isEmpty()) driver.Then(ModalDriver::MessageBox(c.box), ModalDriver::PressOk());
      EXPECT_TRUE(QTest::qWaitForWindowActive(Form1));
      EXPECT_EQ(QCoreApplication::arguments().join(u' '), QStringLiteral("velkast"));
      EXPECT_EQ(Form1->windowHandle()->title(), QStringLiteral("Velkast"));
      EXPECT_TRUE(QTest::qWaitFor([&] { return driver.Pending() == 0; }));
      if (c.hideEnabled) {
        EXPECT_TRUE(QTest::qWaitFor([] { return Form1->HideButton->isEnabled(); }));
        EXPECT_EQ(Form1->focusWidget(), Form1->HideButton);
      } else {
        EXPECT_FALSE(Form1->HideButton->isEnabled());
        EXPECT_EQ(Form1->focusWidget(), Form1->OpenButton);
      }
      EXPECT_EQ(BitmapFileName, c.opened);
      EXPECT_EQ(OriginalBitmap->Empty(), !c.hideEnabled);
      boxes = driver.boxes;
      Form1->close();
    });
    EXPECT_EQ(outcome.exitCode, 0);
    ASSERT_EQ(boxes.size(), c.box.isEmpty() ? 0u : 1u);
    if (c.box == QStringLiteral("Error")) {
      EXPECT_EQ(boxes[0].text, "Cannot Open File: " + c.opened);
    }
  }
}

// Every file below FOLDER, with its size and time of change.
QStringList FilesBelow(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo info = it.nextFileInfo();
    files << info.filePath() + QLatin1Char(' ') + QString::number(info.size()) + QLatin1Char(' ') +
                 info.lastModified().toString(Qt::ISODateWithMs);
  }
  return files;
}

// A run that uses the open and the save dialog leaves nothing behind in the home folder.
// Run with HOME unset (its own test, since Qt reads the folders once a process), it
// writes nothing at the root of the file system either.
TEST(Entry, ARunWithFileDialogsKeepsNothing) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const bool homeSet = qEnvironmentVariableIsSet("HOME");
  if (homeSet) qputenv("HOME", QFile::encodeName(home.path()));
  const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
  qunsetenv("XDG_CONFIG_HOME");
  const QStringList rootBefore = FilesBelow(QStringLiteral("/.config"));
  RunProgram({"velkast"}, nullptr, [&] {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    ModalDriver driver;
    driver.Then(test::OpenDialog(), ModalDriver::CancelFileDialog());
    driver.Then(test::SaveBitmapDialog(), ModalDriver::ChooseFile(home.filePath(QStringLiteral("chosen.bmp"))));
    QTest::mouseClick(Form1->OpenButton, Qt::LeftButton);
    EXPECT_TRUE(Form1->SaveDialog1->Execute());
    Form1->close();
  });
  EXPECT_EQ(FilesBelow(home.path()).join(u'\n').toStdString(), "");
  EXPECT_EQ(FilesBelow(QStringLiteral("/.config")).join(u'\n').toStdString(), rootBefore.join(u'\n').toStdString());
  if (!savedConfig.isEmpty()) qputenv("XDG_CONFIG_HOME", savedConfig);
}

TEST(Entry, AStartUpErrorIsShownAndTheProgramEndsWithZero) {
  std::vector<ModalDriver::Box> boxes;
  const Outcome outcome = RunProgram({"velkast"}, [&] {
    auto* driver = new ModalDriver;
    driver->setParent(qApp);
    driver->Then(test::ErrorDisplay(), [&boxes](QWidget* w) {
      auto* box = static_cast<QMessageBox*>(w);
      boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->informativeText()});
      box->button(QMessageBox::Ok)->click();
    });
    throw std::runtime_error("Cannot create window");
  }, nullptr);
  EXPECT_EQ(outcome.exitCode, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("Cannot create window."));
  EXPECT_EQ(boxes[0].title, QStringLiteral("app_entry_tests"));  // the program file, not argv[0]
  EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(outcome.shows, 0) << "the main window is never shown";
  EXPECT_TRUE(outcome.windowsGone);
}

TEST(Entry, ExitCodeIsZeroWhateverTheLoopReturns) {
  const Outcome outcome = RunProgram({"velkast"}, nullptr, [] { QCoreApplication::exit(3); });
  EXPECT_EQ(outcome.exitCode, 0);
}

// The menu shows the start-up Help and License windows again and again, and a new About
// window each time, destroyed when it closes.
TEST(Entry, InformationWindowsFromTheMenu) {
  RunProgram({"velkast"}, nullptr, [] {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    ModalDriver driver;
    std::vector<QPointer<QWidget>> shown;
    const auto closeIt = [&shown](QWidget* w) {
      shown.emplace_back(w);
      ModalDriver::Accept()(w);
    };
    for (const ModalDriver::Window& window : {test::HelpWindow(), test::HelpWindow(), test::LicenseWindow(),
                                              test::LicenseWindow(), test::AboutWindow(), test::AboutWindow()})
      driver.Then(window, closeIt);
    Form1->Instructions1->trigger();
    QTest::mouseClick(Form1->HelpButton, Qt::LeftButton);
    Form1->License1->trigger();
    Form1->License1->trigger();
    Form1->About1->trigger();
    Form1->About1->trigger();
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0], HelpForm);
    EXPECT_EQ(shown[1], HelpForm);
    EXPECT_EQ(shown[2], LicenseForm);
    EXPECT_EQ(shown[3], LicenseForm);
    EXPECT_TRUE(shown[4].isNull()) << "the About window is destroyed after its showing";
    EXPECT_TRUE(shown[5].isNull());
    EXPECT_NE(HelpForm, nullptr);
    EXPECT_FALSE(HelpForm->isVisible());
    Form1->close();
  });
}

}  // namespace
}  // namespace velkast

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
