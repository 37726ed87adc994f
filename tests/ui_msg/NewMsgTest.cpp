// The new-message window: counter, limit, keys, results, place and layout.
#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "support/Control.h"
#include "support/ModalDriver.h"
#include "support/ProgramWindows.h"
#include "ui/VelkastNewMsg.h"
#include "ui_msg/MsgTestUtil.h"

namespace velkast {
namespace {

using test::ModalDriver;

class NewMsgTest : public ::testing::Test {
 protected:
  void SetUp() override { win = std::make_unique<TNewMsg>(); }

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

}  // namespace
}  // namespace velkast
