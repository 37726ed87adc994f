// The message text box: byte counting, the length limit on every input path, the bytes
// it hands out and takes.
#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>
#include <memory>

#include "support/ModalDriver.h"
#include "support/ProgramWindows.h"
#include "ui_msg/MsgTestUtil.h"

namespace velkast {
namespace {

using test::BeepCounter;
using test::Bytes;
using test::Drop;
using test::Paste;
using test::TypeChar;

// Types a text; each '\n' is a press of Enter.
void Type(TMemo* memo, const QString& text) {
  for (QChar c : text) {
    if (c == u'\n')
      QTest::keyClick(memo, Qt::Key_Return);
    else
      QTest::keyClicks(memo, QString(c));
  }
}

class MemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memo = std::make_unique<TMemo>();
    memo->resize(385, 209);
    memo->show();
  }
  std::unique_ptr<TMemo> memo;
};

TEST_F(MemoTest, LineBreakCountsTwoAndTextUsesCrLf) {
  QSignalSpy changed(memo.get(), &TMemo::Changed);
  Type(memo.get(), QStringLiteral("ab\nc"));
  EXPECT_EQ(memo->Text(), "ab\r\nc");
  EXPECT_EQ(memo->ByteLength(), 5);
  QTest::keyClick(memo.get(), Qt::Key_Backspace);
  EXPECT_EQ(memo->Text(), "ab\r\n");
  EXPECT_EQ(memo->ByteLength(), 4);
  EXPECT_EQ(changed.count(), 5);
  // Shift+Enter is a line break too, not a separate kind of one.
  QTest::keyClick(memo.get(), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(memo->Text(), "ab\r\n\r\n");
}

TEST_F(MemoTest, TypingStopsAtTheLimit) {
  const struct {
    int limit;
    QString typed;
    std::string kept;
  } cases[] = {
      {3, QStringLiteral("abcd"), "abc"},
      {3, QStringLiteral("ab\nc"), "abc"},  // 1 byte left: no room for CR LF
      {4, QStringLiteral("ab\ncd"), "ab\r\n"},
      {0, QStringLiteral("a\nb"), ""},
      {-1, QStringLiteral("ab\n\ncd"), "ab\r\n\r\ncd"},
  };
  for (const auto& k : cases) {
    memo->Clear();
    memo->SetMaxLength(k.limit);
    Type(memo.get(), k.typed);
    EXPECT_EQ(memo->Text(), k.kept) << "limit " << k.limit << " typed " << k.typed.toStdString();
    EXPECT_EQ(memo->ByteLength(), static_cast<int>(k.kept.size()));
  }
}

TEST_F(MemoTest, TypingOverASelectionCountsWhatItReplaces) {
  memo->SetMaxLength(4);
  Type(memo.get(), QStringLiteral("ab\n"));
  memo->selectAll();
  Type(memo.get(), QStringLiteral("wxyz!"));
  EXPECT_EQ(memo->Text(), "wxyz");
}

// Each key carries one character, as a keyboard layout types it.
TEST_F(MemoTest, RefusedKeysBeepAndTheOthersAreTyped) {
  BeepCounter beeps;
  for (QChar c : QStringLiteral("Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105 ja\u017A\u0144 \u2192 ok \u20AC"))
    TypeChar(memo.get(), QString(c));
  EXPECT_EQ(memo->Text(), "Za\xF3 gl ja  ok \x80");
  EXPECT_EQ(beeps.count, 9);
  // A character outside the basic plane comes as one key with two UTF-16 units.
  TypeChar(memo.get(), QString::fromUtf8("\xF0\x9F\x98\x80"));
  EXPECT_EQ(beeps.count, 10);
  // A key past the length limit is refused quietly.
  memo->SetMaxLength(memo->ByteLength());
  Type(memo.get(), QStringLiteral("x\n"));
  EXPECT_EQ(beeps.count, 10);
  EXPECT_EQ(memo->Text(), "Za\xF3 gl ja  ok \x80");
}

// A paste or drop holding a character a message cannot store inserts nothing and shows
// one information box naming every such character once.
TEST_F(MemoTest, RefusedPasteOrDropShowsOneBoxAndInsertsNothing) {
  const QString twelve = QStringLiteral("\u0391\u0392\u0393\u0394\u0395\u0396\u0397\u0398\u0399\u039A\u039B\u039C");
  const struct {
    bool drop;
    int limit;
    QString text;
    const char* named;  // UTF-8
  } cases[] = {
      {false, -1, QStringLiteral("ok \u2192 no \u03A9 \u2192"),
       "characters that a message cannot store: \"\xE2\x86\x92\" (U+2192), \"\xCE\xA9\" (U+03A9)."},
      {false, 10, QString::fromUtf16(u"a\0b", 3), "a character that a message cannot store: NUL (U+0000)."},
      {true, -1, QString::fromUtf8("x\xF0\x9F\x98\x80"),
       "a character that a message cannot store: \"\xF0\x9F\x98\x80\" (U+1F600)."},
      {true, 3, QStringLiteral("\u200Bab"), "a character that a message cannot store: U+200B."},
      {false, 0, QStringLiteral("\u2192"), "a character that a message cannot store: \"\xE2\x86\x92\" (U+2192)."},
      {false, -1, twelve + twelve,
       "characters that a message cannot store: \"\xCE\x91\" (U+0391), \"\xCE\x92\" (U+0392), \"\xCE\x93\" (U+0393), "
       "\"\xCE\x94\" (U+0394), \"\xCE\x95\" (U+0395), \"\xCE\x96\" (U+0396), \"\xCE\x97\" (U+0397), "
       "\"\xCE\x98\" (U+0398), \"\xCE\x99\" (U+0399), \"\xCE\x9A\" (U+039A), and 2 more."},
  };
  BeepCounter beeps;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text.toStdString());
    memo->Clear();
    memo->SetMaxLength(k.limit);
    if (k.limit != 0) Type(memo.get(), QStringLiteral("ke"));
    const std::string before = memo->Text();
    QSignalSpy changed(memo.get(), &TMemo::Changed);
    test::ModalDriver driver;
    driver.Then(test::InformationBox(), test::ModalDriver::PressOk());
    if (k.drop)
      EXPECT_EQ(Drop(memo.get(), k.text, Qt::ShiftModifier), Qt::IgnoreAction);
    else
      Paste(memo.get(), k.text);
    EXPECT_EQ(memo->Text(), before);
    EXPECT_EQ(changed.count(), 0);
    ASSERT_EQ(driver.boxes.size(), 1u);
    EXPECT_EQ(driver.boxes[0].title, "Information");
    EXPECT_EQ(driver.boxes[0].icon, QMessageBox::Information);
    EXPECT_EQ(driver.boxes[0].text, QStringLiteral("The text holds ") + QString::fromUtf8(k.named) +
                                        QStringLiteral("\nNothing was inserted."));
  }
  EXPECT_EQ(beeps.count, 0);
}

TEST_F(MemoTest, PasteIsCutAtTheLimit) {
  const struct {
    int limit;
    QString pasted;
    std::string kept;
  } cases[] = {
      {6, QStringLiteral("0123456789"), "012345"},
      {3, QStringLiteral("ab\ncd"), "ab"},  // the break does not fit whole, nor what follows it
      {4, QStringLiteral("ab\r\ncd"), "ab\r\n"},
      {-1, QStringLiteral("a\r\nb\rc\nd"), "a\r\nb\r\nc\r\nd"},  // every kind of break becomes CR LF
      {0, QStringLiteral("abc"), ""},
  };
  for (const auto& k : cases) {
    memo->Clear();
    memo->SetMaxLength(k.limit);
    Paste(memo.get(), k.pasted);
    EXPECT_EQ(memo->Text(), k.kept) << "limit " << k.limit << " pasted " << k.pasted.toStdString();
  }
}

TEST_F(MemoTest, PasteReplacingASelectionAndAfterText) {
  memo->SetMaxLength(6);
  Type(memo.get(), QStringLiteral("abcdef"));
  memo->selectAll();
  Paste(memo.get(), QStringLiteral("xyz"));
  EXPECT_EQ(memo->Text(), "xyz");
  Paste(memo.get(), QStringLiteral("12345"));
  EXPECT_EQ(memo->Text(), "xyz123");
}

TEST_F(MemoTest, DropIsCutAtTheLimit) {
  memo->SetMaxLength(3);
  // Asked to move, the drop copies, so the source keeps what the limit cut off.
  EXPECT_EQ(Drop(memo.get(), QStringLiteral("hello"), Qt::ShiftModifier), Qt::CopyAction);
  EXPECT_EQ(memo->Text(), "hel");
  memo->Clear();
  memo->SetMaxLength(0);
  Drop(memo.get(), QStringLiteral("hello"));
  EXPECT_EQ(memo->Text(), "");
}

TEST_F(MemoTest, InputMethodCommitIsChecked) {
  BeepCounter beeps;
  memo->SetMaxLength(3);
  QInputMethodEvent refused;
  refused.setCommitString(QStringLiteral("a\u2190"));
  QApplication::sendEvent(memo.get(), &refused);
  EXPECT_EQ(memo->Text(), "");
  EXPECT_EQ(beeps.count, 1);
  QInputMethodEvent cut;
  cut.setCommitString(QStringLiteral("wxyz"));
  QApplication::sendEvent(memo.get(), &cut);
  EXPECT_EQ(memo->Text(), "wxy");
  EXPECT_EQ(beeps.count, 1);
}

TEST_F(MemoTest, UndoAndRedoStayWithinTheLimit) {
  memo->SetMaxLength(5);
  Type(memo.get(), QStringLiteral("abcde"));
  memo->selectAll();
  QTest::keyClick(memo.get(), Qt::Key_Delete);
  memo->undo();
  EXPECT_EQ(memo->Text(), "abcde");
  memo->redo();
  EXPECT_EQ(memo->Text(), "");
  // A lower limit forgets the history, so the old 5 bytes cannot come back.
  memo->SetMaxLength(2);
  memo->undo();
  EXPECT_EQ(memo->Text(), "");
  Type(memo.get(), QStringLiteral("xyz"));
  // The keys undo and redo; they type no letter.
  QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(memo->Text(), "");
  QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_LE(memo->ByteLength(), 2);
  EXPECT_EQ(memo->Text(), "xy");
}

TEST_F(MemoTest, LongLineWrapsAndCountsItsCharacters) {
  memo->SetMaxLength(-1);
  Paste(memo.get(), QString(200, u'w'));
  QApplication::processEvents();
  EXPECT_EQ(memo->ByteLength(), 200);
  EXPECT_EQ(memo->Text(), std::string(200, 'w'));
  ASSERT_EQ(memo->document()->blockCount(), 1);
  EXPECT_GT(memo->document()->firstBlock().layout()->lineCount(), 1);
  EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(MemoTest, TabLeavesTheTextBox) {
  Type(memo.get(), QStringLiteral("a"));
  QTest::keyClick(memo.get(), Qt::Key_Tab);
  QTest::keyClick(memo.get(), Qt::Key_Tab, Qt::ControlModifier);
  TypeChar(memo.get(), QStringLiteral("\t"));
  EXPECT_EQ(memo->Text(), "a");
}

// A message of one word as long as the longest message can be pasted, typed after,
// deleted, brought back and emptied, and the word still wraps.
TEST_F(MemoTest, LongestOneWordTextIsEditedAndWraps) {
  memo->SetMaxLength(999'999);
  Paste(memo.get(), QString(999'999, u'w'));
  QApplication::processEvents();
  QTest::keyClick(memo.get(), Qt::Key_Backspace);
  Type(memo.get(), QStringLiteral("x"));
  QApplication::processEvents();
  // Deleted whole and brought back by undo.
  memo->selectAll();
  QTest::keyClick(memo.get(), Qt::Key_Delete);
  QApplication::processEvents();
  EXPECT_EQ(memo->ByteLength(), 0);
  QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);
  QApplication::processEvents();
  memo->viewport()->repaint();
  EXPECT_EQ(memo->ByteLength(), 999'999);
  EXPECT_GT(memo->document()->firstBlock().layout()->lineCount(), 1000);
  // Emptied as the windows empty it after a showing, the box takes short words again.
  memo->Clear();
  EXPECT_EQ(memo->ByteLength(), 0);
  EXPECT_EQ(memo->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

TEST_F(MemoTest, SetTextShowsUpToNulAndGivesBackTheSameBytes) {
  const struct {
    std::string given;
    std::string kept;
    QString shown;
  } cases[] = {
      {"Hello\r\nWorld", "Hello\r\nWorld", QStringLiteral("Hello\nWorld")},
      {"ab ", "ab ", QStringLiteral("ab ")},
      {Bytes({'a', 'b', 'c', 'd', 0, 'e', 'f'}), "abcd", QStringLiteral("abcd")},
      {"a\rb\nc", "a\rb\nc", QStringLiteral("a\nb\nc")},
      {Bytes({0x80, 0x81, 0xA0, 0xFF}), Bytes({0x80, 0x81, 0xA0, 0xFF}), QStringLiteral("\u20AC\u0081\u00A0\u00FF")},
      {"", "", QString()},
  };
  QSignalSpy changed(memo.get(), &TMemo::Changed);
  for (const auto& k : cases) {
    memo->SetText(k.given);
    EXPECT_EQ(memo->Text(), k.kept);
    EXPECT_EQ(memo->ByteLength(), static_cast<int>(k.kept.size()));
    EXPECT_EQ(memo->document()->toRawText().replace(QChar(0x2029), u'\n'), k.shown);
  }
  memo->Clear();
  EXPECT_EQ(memo->Text(), "");
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(MemoTest, EveryByteSurvivesAnEditOfTheText) {
  std::string all;
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n') all.push_back(static_cast<char>(b));
  memo->SetText(all);
  memo->moveCursor(QTextCursor::End);
  Type(memo.get(), QStringLiteral("\nz"));
  EXPECT_EQ(memo->Text(), all + "\r\nz");
}

}  // namespace
}  // namespace velkast
