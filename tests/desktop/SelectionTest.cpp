// What a text box offers other programs as the X11 selection (the text that a middle click
// elsewhere pastes): the text selected in it, unless its text is a secret, a message to
// seal or one opened, which no other program may read. Run on a real X server by
// selection.sh.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <functional>
#include <string>

#include "platform/qt/TMemo.h"

namespace velkast {
namespace {

// The selection other programs would paste.
std::string Offered() { return QApplication::clipboard()->text(QClipboard::Selection).toStdString(); }

class SelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QApplication::clipboard()->supportsSelection());
    memo.resize(385, 209);
    memo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
    memo.setFocus();
  }
  TMemo memo;
};

TEST_F(SelectionTest, APlainTextSelectedIsOffered) {
  QTest::keyClicks(&memo, QStringLiteral("plain words"));
  QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Offered(), "plain words");
}

// Every way of selecting: keys, the mouse, undo's selection of what it brings back.
TEST_F(SelectionTest, ASecretTextSelectedIsNeverOffered) {
  const struct {
    const char* how;
    std::function<void()> select;
  } ways[] = {
      {"select all", [&] { QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier); }},
      {"shift and a word to the left",
       [&] { QTest::keyClick(&memo, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier); }},
      {"a double click", [&] { QTest::mouseDClick(memo.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 8)); }},
      {"undo of a deletion",
       [&] {
         QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClick(&memo, Qt::Key_Delete);
         QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    memo.Clear();
    memo.SetSecret(true);
    QApplication::clipboard()->setText(QStringLiteral("before"), QClipboard::Selection);
    QTest::keyClicks(&memo, QStringLiteral("sealed words"));
    way.select();
    EXPECT_FALSE(memo.SelectedText().isEmpty());
    EXPECT_EQ(Offered(), "before");
  }
}

// Text selected before the box held a secret was offered; it is taken back.
TEST_F(SelectionTest, ABoxMadeSecretTakesBackWhatItOffered) {
  QTest::keyClicks(&memo, QStringLiteral("typed first"));
  QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(Offered(), "typed first");
  memo.SetSecret(true);
  EXPECT_EQ(Offered(), "");
}

}  // namespace
}  // namespace velkast
