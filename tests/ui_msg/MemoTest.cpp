// The message text box: byte counting, the length limit on every input path, the bytes
// it hands out and takes.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <functional>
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

TEST_F(MemoTest, Utf8TextCountsItsBytesAndKeepsCharactersWhole) {
  memo->SetEncoding(TMemo::TEncoding::Utf8);
  memo->SetMaxLength(12);
  const QString key = QString::fromUcs4(U"\U0001F511", 1);  // four bytes, two UTF-16 halves
  // What each input leaves: the bytes, and the count.
  TypeChar(memo.get(), QStringLiteral("\u03A9"));
  TypeChar(memo.get(), QStringLiteral("\u20AC"));
  TypeChar(memo.get(), key);
  Type(memo.get(), QStringLiteral("\na"));
  EXPECT_EQ(memo->Text(), "\xCE\xA9\xE2\x82\xAC\xF0\x9F\x94\x91\r\na");
  EXPECT_EQ(memo->ByteLength(), 12);
  // Full: one more byte is refused.
  QTest::keyClicks(memo.get(), QStringLiteral("b"));
  EXPECT_EQ(memo->ByteLength(), 12);

  // The cursor steps over both halves of the key, and Backspace and Delete take it whole.
  QTest::keyClick(memo.get(), Qt::Key_Left);
  QTest::keyClick(memo.get(), Qt::Key_Left);
  QTest::keyClick(memo.get(), Qt::Key_Left);
  EXPECT_EQ(memo->CursorPosition(), 2);
  QTest::keyClick(memo.get(), Qt::Key_Right);
  EXPECT_EQ(memo->CursorPosition(), 4);
  QTest::keyClick(memo.get(), Qt::Key_Backspace);
  EXPECT_EQ(memo->Text(), "\xCE\xA9\xE2\x82\xAC\r\na");
  memo->SetCursorPosition(0);
  QTest::keyClick(memo.get(), Qt::Key_Delete);
  EXPECT_EQ(memo->Text(), "\xE2\x82\xAC\r\na");

  // A paste cut at the limit keeps no half of a character; a NUL is refused whole.
  memo->Clear();
  Paste(memo.get(), QStringLiteral("abcdefghij") + key);
  EXPECT_EQ(memo->Text(), "abcdefghij");
  const test::ModalDriver::Window info = test::InformationBox();
  test::ModalDriver driver;
  driver.Then(info, test::ModalDriver::PressOk());
  Paste(memo.get(), QString(QChar(0)));
  EXPECT_EQ(memo->Text(), "abcdefghij");

  // Set as UTF-8, the bytes show as their characters and come back unchanged.
  const std::string bytes = "caf\xC3\xA9 \xE2\x98\x95\r\n\xF0\x9F\x94\x91";
  memo->SetText(bytes);
  EXPECT_EQ(memo->toPlainText(), QString::fromUtf8("caf\xC3\xA9 \xE2\x98\x95\n\xF0\x9F\x94\x91"));
  EXPECT_EQ(memo->Text(), bytes);
  EXPECT_EQ(memo->ByteLength(), static_cast<int>(bytes.size()));
}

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
  // A key that brings two characters (a dead key the next letter does not combine with)
  // is typed whole or not at all, never cut to the room left.
  memo->Clear();
  memo->SetMaxLength(3);
  Type(memo.get(), QStringLiteral("ab"));
  TypeChar(memo.get(), QStringLiteral("\u00B4x"));
  EXPECT_EQ(memo->Text(), "ab");
  TypeChar(memo.get(), QStringLiteral("c"));
  EXPECT_EQ(memo->Text(), "abc");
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
  // Each line break in the selection gives back both its bytes.
  memo->Clear();
  Type(memo.get(), QStringLiteral("a\n\nb"));
  memo->selectAll();
  Paste(memo.get(), QStringLiteral("0123456"));
  EXPECT_EQ(memo->Text(), "012345");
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

// Undo brings back what an edit took away, selected, and takes a run of typing back at
// once; both redo keys do it again.
TEST_F(MemoTest, UndoSelectsWhatItBringsBack) {
  const struct {
    const char* what;
    std::function<void()> edit;
    QString undone;
    QString selected;
    int cursor;
  } cases[] = {
      {"a deleted selection",
       [&] {
         Type(memo.get(), QStringLiteral("hello world"));
         QTest::keyClick(memo.get(), Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
         QTest::keyClick(memo.get(), Qt::Key_Delete);
       },
       QStringLiteral("hello world"), QStringLiteral("world"), 11},
      {"a run of backspaces",
       [&] {
         Type(memo.get(), QStringLiteral("abc"));
         QTest::keyClick(memo.get(), Qt::Key_Backspace);
         QTest::keyClick(memo.get(), Qt::Key_Backspace);
       },
       QStringLiteral("abc"), QStringLiteral("bc"), 3},
      {"typing over a selection",
       [&] {
         Type(memo.get(), QStringLiteral("one two"));
         QTest::keyClick(memo.get(), Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
         Type(memo.get(), QStringLiteral("x"));
       },
       QStringLiteral("one two"), QStringLiteral("two"), 7},
      {"typing", [&] { Type(memo.get(), QStringLiteral("xyz")); }, QString(), QString(), 0},
  };
  for (const auto& c : cases) {
    memo->Clear();
    memo->setFocus();
    c.edit();
    const QString edited = memo->toPlainText();
    QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), c.undone) << c.what;
    EXPECT_EQ(memo->SelectedText(), c.selected) << c.what;
    EXPECT_EQ(memo->CursorPosition(), c.cursor) << c.what;
    for (const QKeyCombination redo : {Qt::ControlModifier | Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z}) {
      QTest::keyClick(memo.get(), redo.key(), redo.keyboardModifiers());
      EXPECT_EQ(memo->toPlainText(), edited) << c.what;
      QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);
      EXPECT_EQ(memo->toPlainText(), c.undone) << c.what;
    }
  }
}

// Dragging the selection to another place in the box moves it, as one step of undo: undo
// puts it back where it was, selected, and redo moves it again.
TEST_F(MemoTest, DraggingTheSelectionIsOneUndoStep) {
  QString words;
  for (int i = 0; words.size() < 999'999; ++i) words += QStringLiteral("w%1 ").arg(i, 6, 10, QLatin1Char('0'));
  words.truncate(999'999);
  Paste(memo.get(), words);
  ASSERT_EQ(memo->ByteLength(), 999'999);
  memo->setFocus();
  memo->SetCursorPosition(72);
  QTest::keyClick(memo.get(), Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
  const QString moved = memo->SelectedText();
  ASSERT_EQ(moved, words.left(72));

  // Pressed on the selection's first line and moved past the drag distance, dropped lower.
  const double line = QFontMetricsF(memo->font()).lineSpacing();
  const QPoint press(8, static_cast<int>(4 + line / 2));
  test::DropAt drop(memo->viewport(), QPoint(40, static_cast<int>(4 + 6.5 * line)));
  QTest::mousePress(memo->viewport(), Qt::LeftButton, Qt::NoModifier, press);
  const QPoint away = press + QPoint(QApplication::startDragDistance() + 5, 0);
  QMouseEvent move(QEvent::MouseMove, away, memo->viewport()->mapToGlobal(away), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(memo->viewport(), &move);
  QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, away);
  ASSERT_EQ(drop.drags, 1);
  const QString dragged = memo->toPlainText();
  const qsizetype at = dragged.indexOf(moved);
  ASSERT_GT(at, 0);
  EXPECT_EQ(QString(dragged).remove(at, moved.size()), words.mid(moved.size()));
  EXPECT_EQ(memo->SelectedText(), moved);

  QSignalSpy changed(memo.get(), &TMemo::Changed);
  QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(memo->toPlainText(), words);
  EXPECT_EQ(memo->SelectedText(), moved);
  EXPECT_EQ(memo->CursorPosition(), 72);
  EXPECT_EQ(changed.count(), 1);
  QTest::keyClick(memo.get(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(memo->toPlainText(), dragged);
  QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(memo->toPlainText(), words);
  // Nothing older to take back: the paste was the step before.
  QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(memo->toPlainText(), QString());
}

TEST_F(MemoTest, LongLineWrapsAndCountsItsCharacters) {
  memo->SetMaxLength(-1);
  Paste(memo.get(), QString(200, u'w'));
  QApplication::processEvents();
  EXPECT_EQ(memo->ByteLength(), 200);
  EXPECT_EQ(memo->Text(), std::string(200, 'w'));
  EXPECT_GT(memo->LineCount(), 1);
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
  EXPECT_GT(memo->LineCount(), 1000);
  // Emptied as the windows empty it after a showing, the box wraps short words at spaces.
  memo->Clear();
  EXPECT_EQ(memo->ByteLength(), 0);
  Paste(memo.get(), QStringLiteral("word ").repeated(100));
  ASSERT_GT(memo->LineCount(), 1);
  for (int i = 0; i < memo->LineCount(); ++i) EXPECT_TRUE(memo->LineText(i).startsWith(QStringLiteral("word"))) << i;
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
    EXPECT_EQ(memo->toPlainText(), k.shown);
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
  QTest::keyClick(memo.get(), Qt::Key_End, Qt::ControlModifier);
  Type(memo.get(), QStringLiteral("\nz"));
  EXPECT_EQ(memo->Text(), all + "\r\nz");
}

// After every kind of edit, anywhere in texts of every shape, the lines are those a box
// laying out the same text afresh shows.
TEST_F(MemoTest, EditedTextIsLaidOutAsTheWholeTextWouldBe) {
  QString words;
  for (int i = 0; words.size() < 3000; ++i) words += QString(1 + i % 9, QChar(u'a' + i % 26)) + u' ';
  const QString shapes[] = {words, QString(3000, u'w'), words.left(1000) + u'\n' + QString(800, u'x') + u'\n' + words.left(500),
                            QStringLiteral("well-known hyphen-ated words ").repeated(60)};
  struct Edit {
    double at;  // where, as a fraction of the text
    int removed;
    QString inserted;
  };
  const Edit edits[] = {{0.5, 0, QStringLiteral("x")},      {0.5, 1, QString()},   {0.0, 0, QStringLiteral("lead ")},
                        {1.0, 0, QStringLiteral(" tail")},  {0.3, 40, QString()},  {0.7, 0, QStringLiteral("\n")},
                        {0.7, 1, QString()},                {0.2, 5, QStringLiteral("longerreplacementword ")},
                        {0.9, 0, QString(500, u'q')},       {0.1, 0, QStringLiteral("a b c d e f g h ")}};
  TMemo fresh;
  fresh.resize(memo->size());
  fresh.show();
  for (const QString& shape : shapes) {
    memo->Clear();
    Paste(memo.get(), shape);
    for (const Edit& edit : edits) {
      const int at = static_cast<int>(edit.at * static_cast<double>(memo->toPlainText().size()));
      memo->SetCursorPosition(at);
      memo->SetCursorPosition(at + edit.removed, true);
      if (edit.inserted.isEmpty())
        QTest::keyClick(memo.get(), Qt::Key_Delete);
      else
        Paste(memo.get(), edit.inserted);
      fresh.SetText(memo->Text());
      ASSERT_EQ(fresh.toPlainText(), memo->toPlainText());
      ASSERT_EQ(memo->LineCount(), fresh.LineCount()) << "at " << at;
      for (int i = 0; i < fresh.LineCount(); ++i) ASSERT_EQ(memo->LineText(i), fresh.LineText(i)) << "line " << i;
    }
    // Typed one key at a time, as the merging of typing into one undo step goes.
    memo->SetCursorPosition(static_cast<int>(memo->toPlainText().size() / 3));
    Type(memo.get(), QStringLiteral("typed over several words"));
    QTest::keyClick(memo.get(), Qt::Key_Backspace);
    fresh.SetText(memo->Text());
    ASSERT_EQ(memo->LineCount(), fresh.LineCount());
    for (int i = 0; i < fresh.LineCount(); ++i) ASSERT_EQ(memo->LineText(i), fresh.LineText(i)) << "line " << i;
    // Every edit taken back, the paste done again: the pasted text and its lines.
    for (int k = 0; k < 20; ++k) memo->undo();
    ASSERT_EQ(memo->toPlainText(), QString());
    memo->redo();
    ASSERT_EQ(memo->toPlainText(), shape);
    fresh.SetText(memo->Text());
    ASSERT_EQ(memo->LineCount(), fresh.LineCount());
    for (int i = 0; i < fresh.LineCount(); ++i) ASSERT_EQ(memo->LineText(i), fresh.LineText(i)) << "line " << i;
  }
  // Narrower, the lines are laid out again.
  memo->resize(200, 209);
  fresh.resize(200, 209);
  fresh.SetText(memo->Text());
  ASSERT_EQ(memo->LineCount(), fresh.LineCount());
  EXPECT_EQ(memo->LineText(7), fresh.LineText(7));
}

// Words wrap at spaces, a word longer than a line anywhere; a line break ends a line.
TEST_F(MemoTest, LinesBreakAtSpacesAndLongWordsAnywhere) {
  const QString word = QString(400, u'w');
  memo->SetText("short words here\r\n" + word.toStdString() + " tail");
  ASSERT_GE(memo->LineCount(), 4);
  EXPECT_EQ(memo->LineText(0), QStringLiteral("short words here"));
  // The word fills whole lines, then shares its last line with what follows.
  QString joined;
  for (int i = 1; i < memo->LineCount(); ++i) {
    if (i < memo->LineCount() - 1) {
      EXPECT_EQ(memo->LineText(i), QString(memo->LineText(i).size(), u'w')) << i;
    }
    joined += memo->LineText(i);
  }
  EXPECT_EQ(joined, word + QStringLiteral(" tail"));
  const QFontMetricsF metrics(memo->font());
  for (int j = 0; j < memo->LineCount(); ++j)
    EXPECT_LE(metrics.horizontalAdvance(memo->LineText(j).trimmed()), memo->viewport()->width()) << j;
}

TEST_F(MemoTest, KeysAndTheMouseMoveTheCursorAndSelect) {
  memo->SetText("alpha beta gamma\r\ndelta");
  memo->setFocus();
  const auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(memo.get(), k, mods); };
  key(Qt::Key_End);
  EXPECT_EQ(memo->CursorPosition(), 16);
  key(Qt::Key_Down);
  EXPECT_EQ(memo->CursorPosition(), 22);  // the end of the shorter line
  key(Qt::Key_Up);
  EXPECT_EQ(memo->CursorPosition(), 16);  // back where it came from
  key(Qt::Key_Home);
  key(Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(memo->CursorPosition(), 6);
  key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(memo->SelectedText(), QStringLiteral("beta "));
  key(Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_EQ(memo->Text(), "alpha gamma\r\ndelta");
  key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(memo->SelectedText(), QStringLiteral("gamma\ndelta"));
  // A click puts the cursor at the character boundary nearest to it; a double click
  // selects the word.
  const QFontMetricsF metrics(memo->font());
  const QPoint inGamma(static_cast<int>(4 + metrics.horizontalAdvance(QStringLiteral("alpha ga")) + 1), 8);
  QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, inGamma);
  EXPECT_EQ(memo->CursorPosition(), 8);
  EXPECT_TRUE(memo->SelectedText().isEmpty());
  QTest::mouseDClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, inGamma);
  EXPECT_EQ(memo->SelectedText(), QStringLiteral("gamma"));
}

// A screen reader reads the text, the cursor and the selection, and edits only what the
// box lets the user type.
TEST_F(MemoTest, ScreenReadersReadAndEditTheText) {
  memo->SetMaxLength(12);
  memo->SetText("Hello World");
  memo->selectAll();
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(memo.get());
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->role(), QAccessible::EditableText);
  EXPECT_TRUE(face->state().multiLine);
  QAccessibleTextInterface* text = face->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->characterCount(), 11);
  EXPECT_EQ(text->text(6, 11), QStringLiteral("World"));
  EXPECT_EQ(text->selectionCount(), 1);
  QAccessibleEditableTextInterface* edit = face->editableTextInterface();
  ASSERT_NE(edit, nullptr);
  edit->insertText(5, QStringLiteral(" big \u2192 wide"));  // not storable: nothing changes
  EXPECT_EQ(memo->Text(), "Hello World");
  edit->insertText(5, QStringLiteral(", big"));  // cut at the limit
  EXPECT_EQ(memo->Text(), "Hello, World");
  memo->setReadOnly(true);
  EXPECT_EQ(face->editableTextInterface(), nullptr);
  EXPECT_TRUE(face->state().readOnly);
}

}  // namespace
}  // namespace velkast
