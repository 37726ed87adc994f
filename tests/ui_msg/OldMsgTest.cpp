// The hidden-message window: what it shows, the file Save writes, the dialog, errors.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "platform/qt/Application.h"
#include "support/Control.h"
#include "support/FileSizeLimit.h"
#include "support/ModalDriver.h"
#include "support/ProgramWindows.h"
#include "ui/VelkastOldMsg.h"
#include "ui_msg/MsgTestUtil.h"

namespace velkast {
namespace {

using test::Bytes;
using test::ModalDriver;
using test::ReadAll;
using test::SaveTextDialog;
using test::WriteAll;

// The save dialog: the file typed into it is chosen.
ModalDriver::Reply Choose(const QString& path) { return {SaveTextDialog(), ModalDriver::ChooseFile(path)}; }

// The question before an existing file is replaced, answered Yes.
ModalDriver::Reply ConfirmReplace() {
  return {test::ReplacePrompt(SaveTextDialog()), ModalDriver::PressButton(QMessageBox::Yes)};
}

// The save dialog: what it starts with is checked, then it is cancelled.
ModalDriver::Reply ExpectOfferedThenCancel(QString expected) {
  return {SaveTextDialog(), [expected](QWidget* w) {
    auto* d = static_cast<QFileDialog*>(w);
    const QStringList offered = d->selectedFiles();
    if (expected.isEmpty()) {
      auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(edit, nullptr);
      EXPECT_EQ(edit->text(), "");
    } else {
      EXPECT_EQ(offered.value(0), expected);
    }
    d->reject();
  }};
}

class OldMsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win = std::make_unique<TOldMsg>();
    ASSERT_TRUE(dir.isValid());
  }

  QString In(const QString& name) const { return dir.filePath(name); }

  // Shows `message` as the extract command does; `act` runs once the window is up,
  // `later` are the actions for the windows that follow. The window shows nothing of the
  // message once it has closed.
  int Show(const std::string& message, std::function<void()> act, std::vector<ModalDriver::Reply> later = {}) {
    driver.Then(test::OldMsgWindow(), [this, act](QWidget* w) {
      EXPECT_EQ(w, win.get());
      EXPECT_TRUE(QTest::qWaitForWindowActive(win.get()));
      act();
    });
    for (auto& [window, action] : later) driver.Then(window, std::move(action));
    const int result = win->ShowMessage(message);
    EXPECT_EQ(win->Memo1->toPlainText(), "") << "the message stays in the window";
    EXPECT_EQ(win->Memo1->Text(), "");
    return result;
  }

  int Save(const std::string& message, std::vector<ModalDriver::Reply> later) {
    return Show(
        message, [this] { QTest::mouseClick(test::Control<QPushButton>(win.get(), "SaveButton"), Qt::LeftButton); },
        std::move(later));
  }

  std::unique_ptr<TOldMsg> win;
  QTemporaryDir dir;
  ModalDriver driver;
};

TEST_F(OldMsgTest, SaveWritesExactlyTheBytesShown) {
  std::string high;
  for (int b = 0x80; b <= 0xFF; ++b) high.push_back(static_cast<char>(b));
  const struct {
    const char* name;
    std::string message;
    QString shown;
    std::string file;
  } cases[] = {
      {"padded", "ab ", QStringLiteral("ab "), "ab "},
      {"line break", "Hello\r\nWorld", QStringLiteral("Hello\nWorld"), "Hello\r\nWorld"},
      {"empty", "", QString(), ""},
      {"zero byte", Bytes({'a', 'b', 'c', 'd', 0, 'e', 'f'}), QStringLiteral("abcd"), "abcd"},
      {"high bytes, lone CR, lone LF", high + "x\ry\nz\t", QString(), high + "x\ry\nz\t"},
  };
  int n = 0;
  for (const auto& k : cases) {
    const QString path = In(QStringLiteral("m%1.txt").arg(++n));
    const int result = Save(k.message, {{SaveTextDialog(), [&](QWidget* d) {
                                          if (!k.shown.isNull() || k.message.empty()) {
                                            EXPECT_EQ(win->Memo1->toPlainText(), k.shown) << k.name;
                                          }
                                          ModalDriver::ChooseFile(path)(d);
                                        }}});
    EXPECT_EQ(result, mrOk) << k.name;
    EXPECT_EQ(ReadAll(path), k.file) << k.name;
    EXPECT_FALSE(win->isVisible());
  }
  EXPECT_TRUE(driver.boxes.empty());
}

TEST_F(OldMsgTest, NameWithoutExtensionGetsTxt) {
  Save("abc", {Choose(In(QStringLiteral("plain")))});
  EXPECT_EQ(ReadAll(In(QStringLiteral("plain.txt"))), "abc");
  EXPECT_EQ(ReadAll(In(QStringLiteral("plain"))), "<missing>");
}

TEST_F(OldMsgTest, ExistingFileIsReplacedWholeAfterAsking) {
  const QString path = In(QStringLiteral("old.txt"));
  WriteAll(path, "a much longer old text");
  Save("new", {Choose(path), ConfirmReplace()});
  EXPECT_EQ(ReadAll(path), "new");
  ASSERT_EQ(driver.boxes.size(), 1u);  // the question, no error
  EXPECT_EQ(driver.boxes[0].icon, QMessageBox::Warning);
}

TEST_F(OldMsgTest, DialogRemembersTheLastChosenFile) {
  const QString first = In(QStringLiteral("first.txt"));
  Save("one", {ExpectOfferedThenCancel(QString())});
  Save("one", {Choose(first)});
  // Cancelled: nothing written, and the remembered name stays.
  EXPECT_EQ(Save("two", {ExpectOfferedThenCancel(first)}), mrOk);
  EXPECT_EQ(ReadAll(first), "one");
  Save("three", {ExpectOfferedThenCancel(first)});
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("first.txt")});
}

TEST_F(OldMsgTest, EnterRightAfterOpeningStartsASave) {
  const QString path = In(QStringLiteral("enter.txt"));
  const int result = Show("by key",
                          [this] {
                            EXPECT_EQ(QApplication::focusWidget(), test::Control<QPushButton>(win.get(), "SaveButton"));
                            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                          },
                          {Choose(path)});
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(ReadAll(path), "by key");
}

TEST_F(OldMsgTest, ClosingWritesNothing) {
  const struct {
    const char* how;
    std::function<void(TOldMsg*)> close;
  } cases[] = {
      {"Close button",
       [](TOldMsg* w) { QTest::mouseClick(test::Control<QPushButton>(w, "CloseButton"), Qt::LeftButton); }},
      {"Alt+C", [](TOldMsg* w) { QTest::keyClick(w, Qt::Key_C, Qt::AltModifier); }},
      {"close box", [](TOldMsg* w) { w->close(); }},
  };
  for (const auto& k : cases) EXPECT_EQ(Show("text", [&] { k.close(win.get()); }), mrCancel) << k.how;
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// Escape is no way of closing it, on either button.
TEST_F(OldMsgTest, EscapeDoesNotCloseIt) {
  std::vector<bool> openAfterEscape;
  EXPECT_EQ(Show("text",
                 [this, &openAfterEscape] {
                   for (QPushButton* button : {test::Control<QPushButton>(win.get(), "SaveButton"),
                                               test::Control<QPushButton>(win.get(), "CloseButton")}) {
                     button->setFocus();
                     QTest::keyClick(button, Qt::Key_Escape);
                     openAfterEscape.push_back(win->isVisible());
                   }
                   win->close();
                 }),
            mrCancel);
  EXPECT_EQ(openAfterEscape, (std::vector<bool>{true, true}));
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(OldMsgTest, TextCanBeSelectedAndCopiedButNotChanged) {
  Show("Hello\r\nWorld", [this] {
    TMemo* memo = win->Memo1;
    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("xy"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClick(memo, Qt::Key_Delete);
    test::Paste(memo, QStringLiteral("pasted"));
    EXPECT_EQ(memo->Text(), "Hello\r\nWorld");
    memo->selectAll();
    memo->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "Hello\nWorld");
    win->reject();
  });
}

TEST_F(OldMsgTest, FailuresReachTheErrorDisplayAndTheWindowCloses) {
  const QString plain = In(QStringLiteral("plain.txt"));
  WriteAll(plain, "plain");
  const QString locked = In(QStringLiteral("locked.txt"));
  WriteAll(locked, "locked");
  ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0444), 0);
  const QString full = In(QStringLiteral("full.txt"));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
  // A FIFO nobody reads would block the window for good if it were opened.
  const QString fifo = In(QStringLiteral("fifo.txt"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const struct {
    QString path;
    bool exists;
    QString text;
    QString detail;        // the reason beneath the text
    bool limited = false;  // under a file-size limit smaller than the message
  } cases[] = {
      {QStringLiteral("/proc/velkast-none/m.txt"), false, QStringLiteral("Cannot create file /proc/velkast-none/m.txt."),
       QStringLiteral("No such file or directory.")},
      {plain + QStringLiteral("/m.txt"), false, QStringLiteral("Cannot create file ") + plain + QStringLiteral("/m.txt."),
       QStringLiteral("Not a directory.")},
      {locked, true, QStringLiteral("Cannot create file ") + locked + QLatin1Char('.'), QStringLiteral("Permission denied.")},
      {full, true, QStringLiteral("Cannot create file ") + full + QLatin1Char('.'), QStringLiteral("It is not a regular file.")},
      {fifo, true, QStringLiteral("Cannot create file ") + fifo + QLatin1Char('.'), QStringLiteral("It is not a regular file.")},
      {In(QStringLiteral("big.txt")), false, QStringLiteral("Stream write error: ") + In(QStringLiteral("big.txt.")),
       QStringLiteral("File too large."), true},
  };
  for (const auto& k : cases) {
    driver.boxes.clear();
    // Grown from empty: GCC 12 at -O2 wrongly warns (-Warray-bounds) when a list made
    // from one element grows.
    std::vector<ModalDriver::Reply> later;
    later.push_back(Choose(k.path));
    if (k.exists) later.push_back(ConfirmReplace());
    later.emplace_back(test::ErrorDisplay(), ModalDriver::PressOk());
    {
      const test::FileSizeLimit limit(k.limited ? 3 : RLIM_INFINITY);
      EXPECT_EQ(Save("message", std::move(later)), mrOk) << k.path.toStdString();
    }
    EXPECT_FALSE(win->isVisible());
    ASSERT_FALSE(driver.boxes.empty()) << k.path.toStdString();
    const auto& shown = driver.boxes.back();
    EXPECT_EQ(shown.text, k.text);
    EXPECT_EQ(shown.detail, k.detail);
    EXPECT_EQ(shown.title, ApplicationTitle());
    EXPECT_EQ(shown.icon, QMessageBox::Critical);
  }
  EXPECT_EQ(ReadAll(plain), "plain");
  EXPECT_EQ(ReadAll(locked), "locked");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 4);  // no leftovers
}

// The longest message, in short lines and as one word, is shown whole.
TEST_F(OldMsgTest, LongestMessageIsShownWhole) {
  std::string lines;
  while (lines.size() + 62 <= 999'999) lines += std::string(60, 'x') + "\r\n";
  lines.resize(999'999, 'y');
  for (const std::string& message : {lines, std::string(999'999, 'w')}) {
    QString shown = QString::fromLatin1(message);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Show(message, [&] {
      EXPECT_EQ(win->Memo1->toPlainText(), shown);
      EXPECT_EQ(win->Memo1->Text(), message);
      win->reject();
    });
  }
}

TEST_F(OldMsgTest, Layout) {
  test::ExpectWindowLayout(*win, "Hidden Message", QSize(402, 282),
                           {{win->Memo1, {8, 8, 385, 209}},
                            {test::Control<QFrame>(win.get(), "Panel1"), {0, 223, 402, 59}},
                            {test::Control<QPushButton>(win.get(), "SaveButton"), {84, 240, 75, 25}},
                            {test::Control<QPushButton>(win.get(), "CloseButton"), {243, 240, 75, 25}}});
  EXPECT_EQ(test::Control<QPushButton>(win.get(), "SaveButton")->text(), "Save");
  EXPECT_EQ(test::Control<QPushButton>(win.get(), "CloseButton")->text(), "&Close");
  EXPECT_TRUE(test::Control<QPushButton>(win.get(), "SaveButton")->isDefault());
  EXPECT_FALSE(test::Control<QPushButton>(win.get(), "SaveButton")->icon().isNull());
  EXPECT_FALSE(test::Control<QPushButton>(win.get(), "CloseButton")->icon().isNull());
  EXPECT_TRUE(win->Memo1->isReadOnly());
  const QObjectList& kids = win->children();
  EXPECT_GT(kids.indexOf(test::Control<QPushButton>(win.get(), "SaveButton")),
            kids.indexOf(test::Control<QFrame>(win.get(), "Panel1")));

  QFileDialog* d = test::Control<TSaveDialog>(win.get(), "SaveDialog1");
  EXPECT_EQ(d->windowTitle(), "Save Hidden Message As");
  EXPECT_EQ(d->nameFilters(), QStringList{QStringLiteral("Text Files (*.txt)")});
  EXPECT_EQ(d->defaultSuffix(), "txt");
  EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
}

TEST_F(OldMsgTest, PlaceFocusAndTabOrder) {
  Show("x", [this] {
    EXPECT_EQ(win->pos(), QPoint(100, 197));
    std::vector<QWidget*> visited{QApplication::focusWidget()};
    for (int i = 0; i < 2; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(visited, (std::vector<QWidget*>{test::Control<QPushButton>(win.get(), "SaveButton"),
                                              test::Control<QPushButton>(win.get(), "CloseButton"),
                                              test::Control<QPushButton>(win.get(), "SaveButton")}));
    win->move(120, 90);
    win->reject();
  });
  Show("x", [this] {
    EXPECT_EQ(win->pos(), QPoint(120, 90));
    win->reject();
  });
}

}  // namespace
}  // namespace velkast
