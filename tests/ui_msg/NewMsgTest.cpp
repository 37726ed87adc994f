// The new-message window: counter, limit, keys, results, place and layout.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/prctl.h>

#include "support/Control.h"
#include "support/ModalDriver.h"
#include "support/ProgramWindows.h"
#include "platform/seal/Seal.h"
#include "ui/SealedMessages.h"
#include "ui/VelkastNewMsg.h"
#include "ui_msg/MsgTestUtil.h"

namespace velkast {
namespace {

using test::ModalDriver;

class NewMsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win = std::make_unique<TNewMsg>();
    NewSealParameters = kLeastParameters;  // a seal in milliseconds
  }
  void TearDown() override { NewSealParameters = kSealParameters; }

  // Asks for a text of at most `limit` bytes, as the hide command does, and runs `act` on
  // the window once it is up; gives what the window handed back. Every showing starts
  // empty with its limit and a count of 0, and leaves no text behind in the window.
  std::optional<std::string> Ask(int limit, std::function<void()> act) {
    driver.Then(test::NewMsgWindow(), [this, act, limit](QWidget* w) {
      EXPECT_EQ(w, win.get());
      EXPECT_TRUE(QTest::qWaitForWindowActive(win.get()));
      EXPECT_EQ(win->Memo1->Text(), "");
      EXPECT_EQ(win->Edit1->text(), QString::number(limit));
      EXPECT_EQ(Counter(), "0");
      act();
    });
    std::optional<std::string> text = win->AskForMessage(limit);
    EXPECT_EQ(win->Memo1->Text(), "") << "the text stays in the window";
    return text;
  }

  // Keys go to the widget with the focus, as the user's would.
  static void Keys(const QString& text) {
    for (QChar c : text) {
      QWidget* target = QApplication::focusWidget();
      if (c == u'\n')
        QTest::keyClick(target, Qt::Key_Return);
      else
        QTest::keyClicks(target, QString(c));
    }
  }
  static void Key(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

  QString Counter() const { return win->Edit2->text(); }

  QPushButton* OK() const { return test::Control<QPushButton>(win.get(), "OKButton"); }
  QPushButton* Cancel() const { return test::Control<QPushButton>(win.get(), "CancelButton"); }
  TCheckBox* Box() const { return test::Control<TCheckBox>(win.get(), "CheckBox1"); }

  // As Ask, for a picture that also holds a sealed message of `sealedLimit` bytes.
  std::optional<std::string> AskSealable(int limit, int sealedLimit, std::function<void()> act) {
    driver.Then(test::NewMsgWindow(), [this, act](QWidget*) {
      EXPECT_TRUE(QTest::qWaitForWindowActive(win.get()));
      EXPECT_FALSE(Box()->isChecked()) << "unticked at every showing";
      act();
    });
    std::optional<std::string> typed = win->AskForMessage(limit, sealedLimit);
    EXPECT_EQ(win->Memo1->Text(), "") << "the text stays in the window";
    return typed;
  }

  // Alt+S, the box's mnemonic, which clicks it at once, so that a Return right after it
  // finds it ticked.
  void AltS() {
    QSignalSpy clicked(Box(), &QCheckBox::clicked);
    QTest::keyClick(win.get(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(clicked.count(), 1);
  }

  // The passphrase window's answer: the passphrase typed twice, Return.
  void ThenPassphrase(const QString& passphrase) {
    driver.Then(test::SealPassphraseWindow(), [passphrase](QWidget* w) {
      EXPECT_TRUE(QTest::qWaitForWindowActive(w));
      Keys(passphrase);
      Key(Qt::Key_Tab);
      Keys(passphrase);
      Key(Qt::Key_Return);
    });
  }

  std::unique_ptr<TNewMsg> win;
  ModalDriver driver;
};

TEST_F(NewMsgTest, CounterFollowsTheTextAndEnterDoesNotClose) {
  const auto text = Ask(100, [&] {
    EXPECT_EQ(QApplication::focusWidget(), win->Memo1);
    Keys(QStringLiteral("ab\nc"));
    EXPECT_EQ(Counter(), "5");
    EXPECT_TRUE(win->isVisible());
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Counter(), "4");
    Key(Qt::Key_Z);
    win->Memo1->undo();
    EXPECT_EQ(Counter(), "4");
    QTest::mouseClick(test::Control<QPushButton>(win.get(), "OKButton"), Qt::LeftButton);
  });
  EXPECT_EQ(text, "ab\r\n");
}

TEST_F(NewMsgTest, CounterStopsAtTheLimit) {
  EXPECT_EQ(Ask(3,
                [&] {
                  Keys(QStringLiteral("ab\n"));
                  EXPECT_EQ(Counter(), "2");  // no room for both bytes of a line break
                  Keys(QStringLiteral("cd"));
                  EXPECT_EQ(Counter(), "3");
                  test::Control<QPushButton>(win.get(), "OKButton")->click();
                }),
            "abc");

  EXPECT_EQ(Ask(6,
                [&] {
                  test::Paste(win->Memo1, QStringLiteral("0123456789"));
                  EXPECT_EQ(Counter(), "6");
                  test::Control<QPushButton>(win.get(), "OKButton")->click();
                }),
            "012345");

  Ask(-1, [&] {
    test::Paste(win->Memo1, QString(200, u'x'));
    EXPECT_EQ(Counter(), "200");
    win->reject();
  });
}

TEST_F(NewMsgTest, LimitZeroAdmitsNothing) {
  const auto text = Ask(0, [&] {
    Keys(QStringLiteral("a\nb"));
    test::Paste(win->Memo1, QStringLiteral("pasted"));
    test::Drop(win->Memo1, QStringLiteral("dropped"));
    EXPECT_EQ(Counter(), "0");
    test::Control<QPushButton>(win.get(), "OKButton")->click();
  });
  EXPECT_EQ(text, "");
}

// OK hands back the text typed, an empty one included; the other ways hand back nothing.
// Each showing follows the one before, with a limit of its own.
TEST_F(NewMsgTest, ResultOfEachWayOfClosing) {
  const struct {
    const char* how;
    QString typed;
    std::function<void(TNewMsg*)> close;
    bool ok;
  } cases[] = {
      {"OK, empty text",
       {},
       [](TNewMsg* w) { QTest::mouseClick(test::Control<QPushButton>(w, "OKButton"), Qt::LeftButton); },
       true},
      {"Tab to OK, Space", QStringLiteral("one"),
       [](TNewMsg*) {
         Key(Qt::Key_Tab);
         Key(Qt::Key_Space);
       },
       true},
      {"Tab to OK, Enter", QStringLiteral("two"),
       [](TNewMsg*) {
         Key(Qt::Key_Tab);
         Key(Qt::Key_Return);
       },
       true},
      {"Cancel", QStringLiteral("three"),
       [](TNewMsg* w) { QTest::mouseClick(test::Control<QPushButton>(w, "CancelButton"), Qt::LeftButton); }, false},
      {"Escape in the text box", QStringLiteral("four"), [](TNewMsg*) { Key(Qt::Key_Escape); }, false},
      {"close box", QStringLiteral("five"), [](TNewMsg* w) { w->close(); }, false},
  };
  int limit = 10;
  for (const auto& k : cases) {
    const auto text = Ask(++limit, [&] {
      Keys(k.typed);
      k.close(win.get());
    });
    EXPECT_EQ(text, k.ok ? std::optional<std::string>(k.typed.toStdString()) : std::nullopt) << k.how;
    EXPECT_FALSE(win->isVisible()) << k.how;
  }
}

TEST_F(NewMsgTest, TabMovesThroughTextOkCancel) {
  Ask(10, [&] {
    std::vector<QWidget*> visited{QApplication::focusWidget()};
    for (int i = 0; i < 3; ++i) {
      Key(Qt::Key_Tab);
      visited.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(visited, (std::vector<QWidget*>{win->Memo1, test::Control<QPushButton>(win.get(), "OKButton"),
                                              test::Control<QPushButton>(win.get(), "CancelButton"), win->Memo1}));
    EXPECT_EQ(win->Memo1->Text(), "");
    win->reject();
  });
}

TEST_F(NewMsgTest, FirstShowingAtItsPlaceThenWhereLeft) {
  Ask(10, [&] {
    EXPECT_EQ(win->pos(), QPoint(100, 197));
    win->move(300, 250);
    win->reject();
  });
  Ask(10, [&] {
    EXPECT_EQ(win->pos(), QPoint(300, 250));
    win->reject();
  });
}

TEST_F(NewMsgTest, FocusReturnsToTheTextOnActivation) {
  Ask(10, [&] {
    test::Control<QPushButton>(win.get(), "OKButton")->setFocus();
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(win.get(), &activate);
    EXPECT_EQ(QApplication::focusWidget(), win->Memo1);
    win->reject();
  });
}

TEST_F(NewMsgTest, Layout) {
  test::ExpectWindowLayout(*win, "Enter New Message", QSize(402, 344),
                           {{test::Control<QLabel>(win.get(), "Label1"), {8, 12, 244, 16}},
                            {win->Edit1, {256, 8, 121, 21}},
                            {test::Control<QLabel>(win.get(), "Label2"), {8, 44, 229, 16}},
                            {win->Edit2, {256, 40, 121, 21}},
                            {win->Memo1, {8, 72, 385, 209}},
                            {test::Control<QFrame>(win.get(), "Panel1"), {0, 285, 402, 59}},
                            {test::Control<QPushButton>(win.get(), "OKButton"), {84, 302, 75, 25}},
                            {test::Control<QPushButton>(win.get(), "CancelButton"), {243, 302, 75, 25}}});
  EXPECT_EQ(test::Control<QLabel>(win.get(), "Label1")->text(), "Maximum Message Length in Characters:");
  EXPECT_EQ(test::Control<QLabel>(win.get(), "Label2")->text(), "Current Message Length in Characters:");
  EXPECT_EQ(test::Control<QLabel>(win.get(), "Label1")->font().pixelSize(), 13);
  EXPECT_EQ(win->Memo1->font().pixelSize(), 11);
  EXPECT_EQ(test::Control<QPushButton>(win.get(), "OKButton")->text(), "OK");
  EXPECT_EQ(test::Control<QPushButton>(win.get(), "CancelButton")->text(), "Cancel");
  EXPECT_TRUE(test::Control<QPushButton>(win.get(), "OKButton")->isDefault());
  EXPECT_FALSE(test::Control<QPushButton>(win.get(), "OKButton")->icon().isNull());
  EXPECT_FALSE(test::Control<QPushButton>(win.get(), "CancelButton")->icon().isNull());
  for (QLineEdit* e : {win->Edit1, win->Edit2}) {
    EXPECT_TRUE(e->isReadOnly());
    EXPECT_FALSE(e->focusPolicy() & Qt::TabFocus);
  }
  // The buttons lie above the panel.
  const QObjectList& kids = win->children();
  EXPECT_GT(kids.indexOf(test::Control<QPushButton>(win.get(), "OKButton")),
            kids.indexOf(test::Control<QFrame>(win.get(), "Panel1")));
  EXPECT_GT(kids.indexOf(test::Control<QPushButton>(win.get(), "CancelButton")),
            kids.indexOf(test::Control<QFrame>(win.get(), "Panel1")));
}

TEST_F(NewMsgTest, SealBoxStandsLeftOfOkAfterCancelInTheTabOrder) {
  EXPECT_EQ(Box()->geometry(), QRect(3, 298, 78, 32));
  EXPECT_EQ(Box()->parentWidget(), win.get());
  EXPECT_EQ(Box()->text(), "&Seal with a passphrase");
  EXPECT_EQ(Box()->accessibleName(), "Seal with a passphrase");
  EXPECT_LE(Box()->sizeHint().height(), Box()->height()) << "the caption fits";
  AskSealable(100, 10, [&] {
    std::vector<QWidget*> visited{QApplication::focusWidget()};
    for (int i = 0; i < 4; ++i) {
      Key(Qt::Key_Tab);
      visited.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(visited, (std::vector<QWidget*>{win->Memo1, OK(), Cancel(), Box(), win->Memo1}));
    // Alt+S ticks it from anywhere in the window.
    AltS();
    EXPECT_TRUE(Box()->isChecked());
    win->reject();
  });
  // Unticked again at the next showing; a picture too small for a sealed message cannot
  // be sealed into.
  driver.Then(test::NewMsgWindow(), [&](QWidget*) {
    EXPECT_FALSE(Box()->isChecked());
    EXPECT_FALSE(Box()->isEnabled());
    win->reject();
  });
  win->AskForMessage(100);
}

TEST_F(NewMsgTest, TickedTakesAnyCharacterCountsUtf8AndAsksForAPassphrase) {
  const std::optional<std::string> typed = AskSealable(100, 12, [&] {
    Key(Qt::Key_Tab);
    Key(Qt::Key_Tab);
    Key(Qt::Key_Tab);
    Key(Qt::Key_Space);
    ASSERT_TRUE(Box()->isChecked());
    EXPECT_EQ(win->Edit1->text(), "12");
    Key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), win->Memo1);
    for (const char* c : {"\xCE\xA9", "\xE2\x82\xAC", "\xF0\x9F\x94\x91"}) test::TypeChar(win->Memo1, QString::fromUtf8(c));
    Keys(QStringLiteral("a\n"));
    EXPECT_EQ(Counter(), "12");
    Keys(QStringLiteral("b"));
    EXPECT_EQ(Counter(), "12");
    ThenPassphrase(QStringLiteral("pass word"));
    QTest::mouseClick(OK(), Qt::LeftButton);
  });
  // What comes back is the block, which the passphrase opens to the UTF-8 typed.
  ASSERT_TRUE(typed);
  ASSERT_TRUE(IsSealedMessage(*typed)) << *typed;
  const std::optional<Secret> opened = OpenSealedBlob(SealedBlob(UnwrapSealedBlock(*typed)), Secret::Holding("pass word"));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->View(), "\xCE\xA9\xE2\x82\xAC\xF0\x9F\x94\x91" "a\r\n");
  EXPECT_EQ(win->Memo1->Encoding(), TMemo::TEncoding::Cp1252);
}

// The text typed is a message to seal from the moment the box is ticked: from then on it
// reaches no core dump, though no passphrase has been asked for yet, and the text box
// offers none of it to other programs; unticked, or at the next showing, it is plain again.
TEST_F(NewMsgTest, TickingTheBoxMakesTheTextASecret) {
  ASSERT_EQ(::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0), 0);
  AskSealable(100, 50, [&] {
    Keys(QStringLiteral("to be sealed"));
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1) << "unticked, nothing is secret yet";
    EXPECT_FALSE(win->Memo1->IsSecret());
    AltS();
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    EXPECT_TRUE(win->Memo1->IsSecret());
    AltS();
    EXPECT_FALSE(win->Memo1->IsSecret());
    AltS();
    win->reject();
  });
  EXPECT_FALSE(win->Memo1->IsSecret());
}

TEST_F(NewMsgTest, PassphraseCancelComesBackWithTheTextKept) {
  const std::optional<std::string> typed = AskSealable(100, 50, [&] {
    AltS();
    // The mnemonic puts the focus on the box; Tab goes on to the text.
    EXPECT_EQ(QApplication::focusWidget(), Box());
    Key(Qt::Key_Tab);
    Keys(QStringLiteral("keep me"));
    driver.Then(test::SealPassphraseWindow(), [](QWidget*) { Key(Qt::Key_Escape); });
    QTest::mouseClick(OK(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitForWindowActive(win.get()));
    EXPECT_EQ(win->Memo1->Text(), "keep me");
    EXPECT_TRUE(Box()->isChecked());
    // Unticked, OK closes at once, without a passphrase.
    AltS();
    QTest::mouseClick(OK(), Qt::LeftButton);
  });
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed, "keep me");
}

TEST_F(NewMsgTest, ASealThatFailsKeepsTheWindowAndTheText) {
  // Limits libsodium refuses at once fail the derivation, as too little memory does.
  NewSealParameters = SealParameters{0, 8};
  AskSealable(100, 50, [&] {
    AltS();
    Key(Qt::Key_Tab);
    Keys(QStringLiteral("keep me"));
    ThenPassphrase(QStringLiteral("pass word"));
    driver.Then(test::ErrorDisplay(), ModalDriver::PressOk());
    QTest::mouseClick(OK(), Qt::LeftButton);
    EXPECT_TRUE(win->isVisible());
    EXPECT_EQ(win->Memo1->Text(), "keep me");
    win->reject();
  });
  ASSERT_EQ(driver.boxes.size(), 1u);
  EXPECT_TRUE(driver.boxes[0].text.contains(QStringLiteral("memory"))) << driver.boxes[0].text.toStdString();
}

TEST_F(NewMsgTest, TheBoxKeepsItsStateWhenTheTextDoesNotFitTheOtherWay) {
  const struct {
    const char* name;
    bool tickedFirst;
    QString typed;
    QString says;
  } cases[] = {
      {"a character only UTF-8 stores", true, QStringLiteral("x\u03A9"),
       QStringLiteral("Only a sealed message can store \"\u03A9\" (U+03A9). Remove it to hide the message unsealed.")},
      {"too long once sealed", false, QStringLiteral("\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9"),
       QStringLiteral("The message is 12 bytes long; sealed, this picture holds at most 10.")},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    driver.boxes.clear();
    AskSealable(100, 10, [&] {
      if (k.tickedFirst) AltS();
      for (QChar c : k.typed) test::TypeChar(win->Memo1, QString(c));
      const std::string before = win->Memo1->Text();
      driver.Then(test::InformationBox(), ModalDriver::PressOk());
      AltS();
      EXPECT_EQ(Box()->isChecked(), k.tickedFirst);
      EXPECT_EQ(win->Memo1->Text(), before);
      win->reject();
    });
    ASSERT_EQ(driver.boxes.size(), 1u);
    EXPECT_EQ(driver.boxes[0].text, k.says);
  }
}

}  // namespace
}  // namespace velkast
