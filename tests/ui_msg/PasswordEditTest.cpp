// The password field: what it keeps of the keys, what it refuses, and what it shows to
// input methods, screen readers and the key events themselves.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
#include <algorithm>
#include <string>

#include "platform/qt/TPasswordEdit.h"
#include "platform/seal/PassphraseInput.h"
#include "ui_msg/MemoInput.h"

namespace velkast {
namespace {

using test::BeepCounter;
using test::TypeChar;

// Copies the bytes into an ordinary string, so that a failed comparison can print them.
std::string Held(const TPasswordEdit& edit) { return std::string(edit.Passphrase().View()); }

// Sends a key press and tells whether the field took it.
bool Press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
  // sendEvent returns after the field has handled the event, so the flag can be read at once. An
  // event left unaccepted is one that a parent window may still act on.
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &press);
  return press.isAccepted();
}

class PasswordEditTest : public ::testing::Test {
 protected:
  // Each test gets a new, empty field, shown and given the focus before the first key.
  void SetUp() override {
    edit.setAccessibleName(QStringLiteral("Passphrase"));
    edit.show();
    edit.setFocus();
  }
  TPasswordEdit edit;
};

TEST_F(PasswordEditTest, KeysAreKeptAsUtf8AndBackspaceTakesAWholeCharacter) {
  // Each character as a keyboard layout brings it, and the bytes held after it.
  const struct {
    QString key;
    // The whole content so far, not just the bytes of this key, so each row begins with the row
    // above.
    std::string held;
  } keys[] = {
      {QStringLiteral("a"), "a"},
      {QStringLiteral("\u00E9"), "a\xC3\xA9"},
      {QStringLiteral("\u20AC"), "a\xC3\xA9\xE2\x82\xAC"},
      {QString::fromUcs4(U"\U0001F511", 1), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x91"},
      {QStringLiteral(" "), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x91 "},
  };
  int n = 0;
  for (const auto& k : keys) {
    TypeChar(&edit, k.key);
    EXPECT_EQ(Held(edit), k.held);
    // Characters are counted, not bytes: after the third key the count is 3, while the field holds
    // 1 + 2 + 3 = 6 bytes.
    EXPECT_EQ(edit.CharacterCount(), ++n);
    EXPECT_EQ(edit.Passphrase().Data()[k.held.size()], 0) << "a NUL follows the passphrase";
  }
  // Five keys were typed, so i starts at 3: the first Backspace must leave the content of row 3,
  // with 4 characters. The last round leaves "a" and a count of 1.
  for (int i = static_cast<int>(std::size(keys)) - 2; i >= 0; --i) {
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(Held(edit), keys[i].held);
    EXPECT_EQ(edit.CharacterCount(), i + 1);
  }
}

TEST_F(PasswordEditTest, RefusesControlsHalvesAndTextPastTheLimitAndEmptiesOnCtrlU) {
  QTest::keyClicks(&edit, QStringLiteral("ok"));
  BeepCounter beeps;
  TypeChar(&edit, QString(QChar(0xD83D)));  // half a surrogate pair
  EXPECT_EQ(beeps.count, 1);
  // A control character is turned down by leaving the event unaccepted, without a beep. The total
  // of 2 further down counts only the half pair and the text past the limit.
  EXPECT_FALSE(Press(&edit, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\x01")));
  EXPECT_EQ(Held(edit), "ok");

  // The longest passphrase taken fills the field; one more byte is refused whole.
  edit.Clear();
  // Two bytes go in at a time, so the field is filled exactly only when the limit is even; the
  // ASSERT below stops the test otherwise.
  for (std::size_t i = 0; i + 2 <= kPassphraseMaxBytes; i += 2) TypeChar(&edit, QStringLiteral("\u00E9"));
  ASSERT_EQ(edit.Passphrase().Size(), kPassphraseMaxBytes);
  TypeChar(&edit, QStringLiteral("x"));
  EXPECT_EQ(beeps.count, 2);
  EXPECT_EQ(edit.Passphrase().Size(), kPassphraseMaxBytes);

  for (const auto& [key, mods] : {std::pair{Qt::Key_U, Qt::ControlModifier}, std::pair{Qt::Key_Backspace, Qt::ControlModifier}}) {
    // In the first round the field is still full and refuses the "x", so Ctrl+U empties a full
    // field. In the second, Ctrl+Backspace removes just the "x".
    QTest::keyClicks(&edit, QStringLiteral("x"));
    QTest::keyClick(&edit, key, mods);
    EXPECT_TRUE(edit.IsEmpty());
    EXPECT_EQ(edit.CharacterCount(), 0);
  }
}

TEST_F(PasswordEditTest, PasteTakesNothingFromTheClipboard) {
  // The clipboard holds text, so an empty field means that the paste was refused, not that there
  // was nothing to paste.
  QApplication::clipboard()->setText(QStringLiteral("from the clipboard"));
  BeepCounter beeps;
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_TRUE(edit.IsEmpty());
  // One beep for each of the two paste shortcuts.
  EXPECT_EQ(beeps.count, 2);
}

TEST_F(PasswordEditTest, TheKeyEventsCopyOfTheCharacterIsOverwritten) {
  // The same text comes once with a known key code and once with an unknown one, and must be both
  // typed and overwritten in either case.
  for (Qt::Key key : {Qt::Key_A, Qt::Key_unknown}) {
    QString typed = QString::fromUtf8("\xC3\xBC");  // a buffer of its own, as a keyboard's text has
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString::fromUtf8("\xC3\xBC"));
    const QString pressText = press.text();  // shares the events' buffers
    const QString releaseText = release.text();
    QApplication::sendEvent(&edit, &press);
    QApplication::sendEvent(&edit, &release);
    // QString shares its buffer until someone writes through a copy. The zero is visible here only
    // if the field writes into the shared buffer itself and does not detach first.
    EXPECT_EQ(pressText.at(0), QChar(0));
    EXPECT_EQ(releaseText.at(0), QChar(0));
  }
  // Two characters for two presses: the releases carry the same text but add nothing.
  EXPECT_EQ(Held(edit), "\xC3\xBC\xC3\xBC");
}

TEST_F(PasswordEditTest, WindowKeysGoToTheWindow) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Backtab})
    EXPECT_FALSE(Press(&edit, key)) << key;
  // With Alt, Ctrl or Meta a letter is a command, never typed; AltGr types.
  for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::AltModifier), Qt::KeyboardModifiers(Qt::ControlModifier),
                                     Qt::KeyboardModifiers(Qt::MetaModifier), Qt::AltModifier | Qt::ShiftModifier})
    EXPECT_FALSE(Press(&edit, Qt::Key_J, mods, QStringLiteral("j")));
  EXPECT_TRUE(edit.IsEmpty());
  // Ctrl and Alt held together stand for AltGr, so the text is typed, although either of them
  // alone makes the key a command.
  EXPECT_TRUE(Press(&edit, Qt::Key_unknown, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("@")));
  EXPECT_EQ(Held(edit), "@");
}

TEST_F(PasswordEditTest, InputMethodsAndScreenReadersNeverSeeTheCharacters) {
  QTest::keyClicks(&edit, QStringLiteral("hunter2"));
  EXPECT_FALSE(edit.testAttribute(Qt::WA_InputMethodEnabled));
  // Asked through QWidget, where inputMethodQuery is public.
  EXPECT_FALSE(static_cast<QWidget&>(edit).inputMethodQuery(Qt::ImEnabled).toBool());
  const auto hints = static_cast<Qt::InputMethodHints>(static_cast<QWidget&>(edit).inputMethodQuery(Qt::ImHints).toInt());
  EXPECT_TRUE(hints.testFlags(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText));
  EXPECT_EQ(static_cast<QWidget&>(edit).inputMethodQuery(Qt::ImSurroundingText).toString(), QString());

  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&edit);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::EditableText);
  EXPECT_TRUE(a->state().passwordEdit);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Passphrase"));
  // The value has one bullet for each of the seven characters of "hunter2", so a reader learns the
  // length and nothing more.
  EXPECT_EQ(a->text(QAccessible::Value), QString(7, QChar(0x25CF)));
  // With neither text interface on offer, a screen reader has no other way to ask for single
  // characters.
  EXPECT_EQ(a->textInterface(), nullptr);
  EXPECT_EQ(a->editableTextInterface(), nullptr);
}

TEST_F(PasswordEditTest, MatchesOnlyTheSameBytesAndClearingLeavesZeros) {
  TPasswordEdit again;
  QTest::keyClicks(&edit, QStringLiteral("correct horse"));
  // A text one character short, one a character longer, and one of equal length that differs only
  // in case.
  for (const char* typed : {"correct hors", "correct horse!", "Correct horse"}) {
    again.Clear();
    QTest::keyClicks(&again, QString::fromLatin1(typed));
    EXPECT_FALSE(edit.Matches(again)) << typed;
  }
  again.Clear();
  QTest::keyClicks(&again, QStringLiteral("correct horse"));
  EXPECT_TRUE(edit.Matches(again));

  // Taking hands the passphrase to the caller and leaves the field empty.
  const Secret taken = edit.TakePassphrase();
  EXPECT_EQ(taken.View(), "correct horse");
  EXPECT_TRUE(edit.IsEmpty());
  again.Clear();
  const Secret& cleared = again.Passphrase();
  // The reference looks into the field's own buffer. After Clear the size is 0, so the check runs
  // over the whole capacity; any byte left of "correct horse" would show.
  EXPECT_TRUE(std::all_of(cleared.Data(), cleared.Data() + cleared.Capacity(), [](unsigned char b) { return b == 0; }));
}

}  // namespace
}  // namespace velkast
