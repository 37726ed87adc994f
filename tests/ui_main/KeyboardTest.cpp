// The main window from the keyboard: Return presses the focused button, the focus after
// every command outcome, and nothing of a dialog left on screen or holding the keyboard.
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileSystemModel>
#include <QLineEdit>

#include "support/Control.h"
#include "ui_main/MainTestUtil.h"

namespace velkast::test {
namespace {

const QString kMissing = QStringLiteral("missing.bmp");

// The widgets of the program that are popups (menus, completion lists) and still shown.
std::vector<std::string> VisiblePopups() {
  std::vector<std::string> shown;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowType() == Qt::Popup) shown.push_back(w->metaObject()->className());
  if (QApplication::activePopupWidget() && shown.empty()) shown.push_back("active popup");
  return shown;
}

class KeyboardTest : public MainWindowTest {
 public:
  void SetUp() override {
    MainWindowTest::SetUp();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
  }

  // Gives the button the focus and presses `key` where the keyboard is, once the events
  // that came before (a dialog closing) have been handled, as for a user.
  static void Press(QPushButton* button, Qt::Key key = Qt::Key_Return) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(button->window()));
    button->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), button);
    QTest::keyClick(QApplication::focusWidget(), key);
  }

  // After a dialog has closed: the main window has the keyboard again, with the focus on
  // `focus`, and nothing of the dialog is left over it.
  static void ExpectKeyboardBackOn(const char* focus) {
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == Form1; }, 2000))
        << "active: " << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
    EXPECT_EQ(Focus(), focus);
    EXPECT_EQ(QApplication::focusWidget(), Form1->focusWidget());
    EXPECT_EQ(VisiblePopups(), std::vector<std::string>{});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor outlived the command";
  }

  QString PlainFile() { return Write(QStringLiteral("plain.bmp"), Bmp24(40, 30, Plain)); }
  QString CarrierPicture() {
    return Write(QStringLiteral("carrier.bmp"), CarrierFile(40, 30, Plain, std::string("Hi!")));
  }
  QString FalseAlarm() {
    const std::vector<std::uint32_t> px = CarrierPixels(40, 30, Plain, "", 0xFFFFFF);
    return Write(QStringLiteral("alarm.bmp"),
                 Bmp24(40, 30, [&](int x, int y) { return px[static_cast<std::size_t>(y * 40 + x)]; }));
  }
  void OpenFile(const QString& path, std::vector<ModalDriver::Window> boxes = {}) {
    Boxes(std::move(boxes)).Open(path);
    ASSERT_EQ(driver.Pending(), 0u);
  }
  void OpenAndHide() {
    OpenFile(PlainFile(), {InformationBox()});
    Hide(QStringLiteral("Secret"));
    ASSERT_EQ(Snapshot(), "Sa1 Sa2 Sa3 Sa4|HS");
  }
};

// Each command as a keyboard user runs it, with Return on the focused button or from the
// menu, and where the focus is once it has ended.
TEST_F(KeyboardTest, FocusAfterEveryOutcome) {
  struct Case {
    const char* outcome;
    std::function<void(KeyboardTest&)> reach;  // the state before the command
    std::function<void(KeyboardTest&)> run;    // queues the answers and runs it
    const char* focus;
    const char* state;
  };
  const Case cases[] = {
      {"start-up", [](KeyboardTest&) {}, [](KeyboardTest&) {}, "OpenButton", "|"},
      {"open: dialog cancelled", [](KeyboardTest&) {},
       [](KeyboardTest& t) {
         t.driver.Then(OpenDialog(), ModalDriver::CancelFileDialog());
         Press(Form1->OpenButton);
       },
       "OpenButton", "|"},
      {"open from the menu with Hide focused: dialog cancelled",
       [](KeyboardTest& t) { t.OpenFile(t.PlainFile(), {InformationBox()}); },
       [](KeyboardTest& t) {
         ASSERT_EQ(Focus(), "HideButton");
         t.driver.Then(OpenDialog(), ModalDriver::CancelFileDialog());
         Form1->OpenBitmap1->trigger();
       },
       "OpenButton", "|"},
      {"open from the menu with Help focused: dialog cancelled",
       [](KeyboardTest& t) {
         t.OpenFile(t.PlainFile(), {InformationBox()});
         Form1->HelpButton->setFocus();
       },
       [](KeyboardTest& t) {
         t.driver.Then(OpenDialog(), ModalDriver::CancelFileDialog());
         Form1->OpenBitmap1->trigger();
       },
       "HelpButton", "|"},
      {"open from the menu with Help focused: file cannot be loaded",
       [](KeyboardTest& t) {
         t.OpenFile(t.PlainFile(), {InformationBox()});
         Form1->HelpButton->setFocus();
       },
       [](KeyboardTest& t) {
         t.driver.Then(OpenDialog(), ModalDriver::ChooseFile(t.Path(kMissing))).Then(ErrorBox(), ModalDriver::PressOk());
         Form1->OpenBitmap1->trigger();
       },
       "HelpButton", "|"},
      {"open from the menu with Help focused: bitmap too small", [](KeyboardTest&) { Form1->HelpButton->setFocus(); },
       [](KeyboardTest& t) {
         const QString small = t.Write(QStringLiteral("small.bmp"), Bmp24(9, 3, Plain));
         t.driver.Then(OpenDialog(), ModalDriver::ChooseFile(small))
             .Then(WarningBox(), ModalDriver::PressOk())
             .Then(WarningBox(), ModalDriver::PressOk());
         Form1->OpenBitmap1->trigger();
       },
       "HelpButton", "|"},
      {"open from the menu with Help focused: the focus moved while the dialog was open",
       [](KeyboardTest&) { Form1->HelpButton->setFocus(); },
       [](KeyboardTest& t) {
         t.driver.Then(OpenDialog(), [](QWidget* w) {
           Form1->CloseButton->setFocus();
           ModalDriver::CancelFileDialog()(w);
         });
         Form1->OpenBitmap1->trigger();
       },
       "HelpButton", "|"},
      {"open from the menu with Extract focused: dialog cancelled",
       [](KeyboardTest& t) { t.OpenFile(t.CarrierPicture()); },
       [](KeyboardTest& t) {
         ASSERT_EQ(Focus(), "ExtractButton");
         t.driver.Then(OpenDialog(), ModalDriver::CancelFileDialog());
         Form1->OpenBitmap1->trigger();
       },
       "OpenButton", "|"},
      {"open from the menu with Save focused: file cannot be loaded", [](KeyboardTest& t) { t.OpenAndHide(); },
       [](KeyboardTest& t) {
         ASSERT_EQ(Focus(), "SaveButton");
         t.driver.Then(OpenDialog(), ModalDriver::ChooseFile(t.Path(kMissing))).Then(ErrorBox(), ModalDriver::PressOk());
         Form1->OpenBitmap1->trigger();
       },
       "OpenButton", "|"},
      {"open: file cannot be loaded", [](KeyboardTest&) {},
       [](KeyboardTest& t) {
         t.driver.Then(OpenDialog(), ModalDriver::ChooseFile(t.Path(kMissing))).Then(ErrorBox(), ModalDriver::PressOk());
         Press(Form1->OpenButton);
       },
       "OpenButton", "|"},
      {"open: bitmap too small", [](KeyboardTest&) {},
       [](KeyboardTest& t) {
         const QString small = t.Write(QStringLiteral("small.bmp"), Bmp24(9, 4, Plain));
         t.driver.Then(OpenDialog(), ModalDriver::ChooseFile(small)).Then(WarningBox(), ModalDriver::PressOk());
         Press(Form1->OpenButton, Qt::Key_Enter);
       },
       "OpenButton", "|"},
      {"open: carrier", [](KeyboardTest&) {},
       [](KeyboardTest& t) {
         t.driver.Then(OpenDialog(), ModalDriver::ChooseFile(t.CarrierPicture()));
         Press(Form1->OpenButton);
       },
       "ExtractButton", "Ea1 Ea2|E"},
      {"open: no marker", [](KeyboardTest&) {},
       [](KeyboardTest& t) {
         t.driver.Then(OpenDialog(), ModalDriver::ChooseFile(t.PlainFile())).Then(InformationBox(), ModalDriver::PressOk());
         Press(Form1->OpenButton);
       },
       "HideButton", "Ha1 Ha2 Ha3 Ha4|H"},
      {"extract: false alarm", [](KeyboardTest& t) { t.OpenFile(t.FalseAlarm()); },
       [](KeyboardTest& t) {
         t.driver.Then(InformationBox(), ModalDriver::PressOk());
         Press(Form1->ExtractButton);
       },
       "HideButton", "|H"},
      {"extract: message shown", [](KeyboardTest& t) { t.OpenFile(t.CarrierPicture()); },
       [](KeyboardTest& t) {
         t.driver.Then(OldMsgWindow(), [](QWidget*) { test::Control<QPushButton>(OldMsg, "CloseButton")->click(); });
         Press(Form1->ExtractButton);
       },
       "OpenButton", "Eb1 Eb2|H"},
      {"hide: confirmed", [](KeyboardTest& t) { t.OpenFile(t.PlainFile(), {InformationBox()}); },
       [](KeyboardTest& t) {
         t.driver.Then(NewMsgWindow(), [](QWidget*) { test::Control<QPushButton>(NewMsg, "OKButton")->click(); });
         Press(Form1->HideButton);
       },
       "SaveButton", "Sa1 Sa2 Sa3 Sa4|HS"},
      {"hide: cancelled", [](KeyboardTest& t) { t.OpenFile(t.PlainFile(), {InformationBox()}); },
       [](KeyboardTest& t) {
         t.driver.Then(NewMsgWindow(), [](QWidget*) { test::Control<QPushButton>(NewMsg, "CancelButton")->click(); });
         Press(Form1->HideButton);
       },
       "HideButton", "|H"},
      {"hide: cancelled after the focus moved", [](KeyboardTest& t) { t.OpenFile(t.PlainFile(), {InformationBox()}); },
       [](KeyboardTest& t) {
         t.driver.Then(NewMsgWindow(), [](QWidget*) {
           Form1->CloseButton->setFocus();
           test::Control<QPushButton>(NewMsg, "CancelButton")->click();
         });
         Press(Form1->HideButton);
       },
       "HideButton", "|H"},
      {"save: dialog cancelled", [](KeyboardTest& t) { t.OpenAndHide(); },
       [](KeyboardTest& t) {
         t.driver.Then(SaveBitmapDialog(), ModalDriver::CancelFileDialog());
         Press(Form1->SaveButton);
       },
       "SaveButton", "Sa1 Sa2 Sa3 Sa4|HS"},
      {"save: written", [](KeyboardTest& t) { t.OpenAndHide(); },
       [](KeyboardTest& t) {
         t.driver.Then(SaveBitmapDialog(), ModalDriver::ChooseFile(t.Path(QStringLiteral("out.bmp"))));
         Press(Form1->SaveButton);
       },
       "OpenButton", "|"},
      {"save: failed", [](KeyboardTest& t) { t.OpenAndHide(); },
       [](KeyboardTest& t) {
         t.driver.Then(SaveBitmapDialog(), ModalDriver::ChooseFile(t.Path(QStringLiteral("no/such/folder/out.bmp"))))
             .Then(ErrorBox(), ModalDriver::PressOk());
         Press(Form1->SaveButton);
       },
       "OpenButton", "|"},
      {"help button", [](KeyboardTest&) {},
       [](KeyboardTest& t) {
         t.driver.Then(HelpWindow(), [](QWidget*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); });
         Press(Form1->HelpButton);
       },
       "HelpButton", "|"},
      {"about from the menu", [](KeyboardTest& t) { t.OpenFile(t.PlainFile(), {InformationBox()}); },
       [](KeyboardTest& t) {
         t.driver.Then(AboutWindow(), ModalDriver::Accept());
         Form1->About1->trigger();
       },
       "HideButton", "Ha1 Ha2 Ha3 Ha4|H"},
      {"license from the menu", [](KeyboardTest&) {},
       [](KeyboardTest& t) {
         t.driver.Then(LicenseWindow(), ModalDriver::Accept());
         Form1->License1->trigger();
       },
       "OpenButton", "|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    InitializeVelkastcode();
    DestroyWindows();
    CreateWindows();
    Form1->show();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    c.reach(*this);
    ExpectKeyboardBackOn(Focus().c_str());
    driver.boxes.clear();
    c.run(*this);
    EXPECT_EQ(driver.Pending(), 0u);
    EXPECT_EQ(Snapshot(), c.state);
    ExpectKeyboardBackOn(c.focus);
  }
}

// Return and Enter press whichever command button has the focus, the space bar as well.
TEST_F(KeyboardTest, ReturnPressesTheFocusedButton) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    SCOPED_TRACE(key);
    bool opened = false;
    driver.Then(OpenDialog(), [&](QWidget* w) {
      opened = w == Form1->OpenPictureDialog1;
      ModalDriver::CancelFileDialog()(w);
    });
    Press(Form1->OpenButton, key);
    EXPECT_TRUE(opened);
    bool helped = false;
    driver.Then(HelpWindow(), [&](QWidget* w) {
      helped = w == HelpForm;
      HelpForm->OKButton2->click();
    });
    Press(Form1->HelpButton, key);
    EXPECT_TRUE(helped);
  }
  // Return on Close closes the main window.
  Press(Form1->CloseButton);
  EXPECT_FALSE(Form1->isVisible());
}

// Typed names with the completion list showing, then Return, in each of the three file
// dialogs: the list goes with the dialog, the keyboard comes back to the window beneath,
// and the next keys work there.
TEST_F(KeyboardTest, NoCompletionListOutlivesItsDialog) {
  const QString plain = Write(QStringLiteral("harbour.bmp"), Bmp24(40, 30, Plain));
  Write(QStringLiteral("harvest.bmp"), Bmp24(40, 30, Plain));
  Write(QStringLiteral("hartley.txt"), "x");
  // Types `name` into the dialog's name box while its completion list shows, then Return.
  const auto typeWithList = [this](const QString& name) {
    return [this, name](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(d, nullptr);
      d->setDirectory(dir.path());
      auto* model = d->findChild<QFileSystemModel*>();
      ASSERT_NE(model, nullptr);
      // The listing has arrived once the folder shows a file of the dialog's type.
      ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(model->index(dir.path())) > 0; }))
          << d->windowTitle().toStdString();
      auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(edit, nullptr);
      edit->clear();
      edit->setFocus();
      QTest::keyClicks(edit, name.left(3));
      QCompleter* completer = edit->completer();
      ASSERT_NE(completer, nullptr);
      EXPECT_TRUE(QTest::qWaitFor([&] { return completer->popup()->isVisible(); }, 2000)) << "no list to test with";
      QTest::keyClicks(edit, name.mid(3));
      QTest::keyClick(edit, Qt::Key_Return);
    };
  };

  // The open dialog, then Tab and Return reach Hide.
  driver.Then(OpenDialog(), typeWithList(QStringLiteral("harbour.bmp"))).Then(InformationBox(), ModalDriver::PressOk());
  Press(Form1->OpenButton);
  ASSERT_EQ(BitmapFileName, plain);
  ExpectKeyboardBackOn("HideButton");
  // A list reopened by a late folder listing would show within this time.
  EXPECT_FALSE(QTest::qWaitFor([] { return !VisiblePopups().empty(); }, 300)) << VisiblePopups().front();
  Form1->HelpButton->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(Focus(), "HideButton");
  driver.Then(NewMsgWindow(), [](QWidget*) {
    Type(QStringLiteral("Secret"));
    test::Control<QPushButton>(NewMsg, "OKButton")->click();
  });
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_EQ(Snapshot(), "Sa1 Sa2 Sa3 Sa4|HS");

  // The save dialog.
  driver.Then(SaveBitmapDialog(), typeWithList(QStringLiteral("harness.bmp")));
  Press(Form1->SaveButton);
  EXPECT_TRUE(QFile::exists(Path(QStringLiteral("harness.bmp"))));
  ExpectKeyboardBackOn("OpenButton");

  // The hidden message's save dialog, over a file that exists.
  OpenFile(Path(QStringLiteral("harness.bmp")));
  driver.Then(OldMsgWindow(), [](QWidget*) { test::Control<QPushButton>(OldMsg, "SaveButton")->click(); })
      .Then(SaveTextDialog(), typeWithList(QStringLiteral("hartley.txt")))
      .Then(ReplacePrompt(SaveTextDialog()), ModalDriver::PressButton(QMessageBox::Yes));
  Press(Form1->ExtractButton);
  EXPECT_EQ(ReadAll(Path(QStringLiteral("hartley.txt"))), "Secret");
  ExpectKeyboardBackOn("OpenButton");
}

}  // namespace
}  // namespace velkast::test
