// The passphrase window: for sealing, two fields that must agree, with the strength
// beneath; for opening, one field whose wrong passphrase keeps the window open.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <vector>

#include "support/ModalDriver.h"
#include "support/ProgramWindows.h"
#include "ui/VelkastPassphrase.h"

namespace velkast {
namespace {

using test::ModalDriver;

// The driver hands over a plain QWidget, and the cast gives null for any other class, so this
// suits only replies queued for a passphrase window.
TPassphrase* Window(QWidget* w) { return qobject_cast<TPassphrase*>(w); }

// Keys go to whichever widget has the focus, not to a named field, so each use also depends on the
// focus having moved as expected.
void TypeInFocus(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
void KeyToFocus(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::keyClick(QApplication::focusWidget(), key, mods);
}

// The reply is queued before the call below, because that call returns only when the window has
// closed.
TEST(PassphraseTest, SealingTakesTwoPassphrasesThatAgreeByKeysAlone) {
  ModalDriver driver;
  driver.Then(test::SealPassphraseWindow(), [](QWidget* w) {
    TPassphrase* p = Window(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(p));
    EXPECT_EQ(QApplication::focusWidget(), p->Edit1);
    EXPECT_FALSE(p->OKButton->isEnabled());
    // Tab goes through both fields, then the buttons; OK is off until both agree.
    for (QWidget* next : std::vector<QWidget*>{p->Edit2, p->CancelButton, p->Edit1}) {
      // A disabled button takes no focus, so the round from Edit1 is Edit2, CancelButton and Edit1
      // again, with OKButton passed over.
      KeyToFocus(Qt::Key_Tab);
      EXPECT_EQ(QApplication::focusWidget(), next);
    }
    // Three Tabs have brought the focus back to Edit1, so this text becomes the first passphrase.
    TypeInFocus(QStringLiteral("correct horse"));
    EXPECT_TRUE(p->Label4->text().startsWith(QStringLiteral("Strength: "))) << p->Label4->text().toStdString();
    KeyToFocus(Qt::Key_Tab);
    // An empty second field, a prefix, a longer text: OK stays off, Return does nothing.
    for (const char* again : {"", "correct hors", "correct horse!"}) {
      // Return was ignored in the round before, so its text is still there and must go before the
      // next is typed. The focus stays on Edit2.
      p->Edit2->Clear();
      TypeInFocus(QString::fromLatin1(again));
      EXPECT_FALSE(p->OKButton->isEnabled()) << again;
      KeyToFocus(Qt::Key_Return);
      EXPECT_TRUE(p->isVisible()) << again;
    }
    EXPECT_EQ(p->Label5->text(), QStringLiteral("The two passphrases differ."));
    // The last round left "correct horse!" in Edit2. One Backspace takes the exclamation mark, the
    // fields agree, and both OKButton and Label5 must follow at once.
    KeyToFocus(Qt::Key_Backspace);
    EXPECT_TRUE(p->OKButton->isEnabled());
    EXPECT_EQ(p->Label5->text(), QString());
    KeyToFocus(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), p->OKButton);
    // Back to Edit2, so that Return is pressed in a field and not on the button itself. It must
    // still close the window as OK does.
    KeyToFocus(Qt::Key_Backtab);
    KeyToFocus(Qt::Key_Return);
  });
  const std::optional<Secret> passphrase = AskPassphraseToSeal(nullptr);
  ASSERT_TRUE(passphrase);
  EXPECT_EQ(passphrase->View(), "correct horse");

  // From the first passphrase on, the process leaves no core dump.
  EXPECT_EQ(prctl(PR_GET_DUMPABLE), 0);
  // The soft limit belongs to the whole process and is read after the window has closed, so the
  // setting must outlast the window.
  rlimit core{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
  EXPECT_EQ(core.rlim_cur, 0u);
}

TEST(PassphraseTest, StrengthSaysWhenAPassphraseIsWeak) {
  ModalDriver driver;
  driver.Then(test::SealPassphraseWindow(), [](QWidget* w) {
    TPassphrase* p = Window(w);
    TypeInFocus(QStringLiteral("password"));
    EXPECT_TRUE(p->Label4->text().contains(QStringLiteral("weak"))) << p->Label4->text().toStdString();
    // The text is added to what the field already holds, making "password flat tuba quiet orbit 7
    // lemon". A weak beginning must not keep the whole marked as weak.
    TypeInFocus(QStringLiteral(" flat tuba quiet orbit 7 lemon"));
    EXPECT_FALSE(p->Label4->text().contains(QStringLiteral("weak"))) << p->Label4->text().toStdString();
    KeyToFocus(Qt::Key_Escape);
  });
  EXPECT_FALSE(AskPassphraseToSeal(nullptr));
}

TEST(PassphraseTest, CancellingEitherWindowGivesNothing) {
  ModalDriver driver;
  driver.Then(test::SealPassphraseWindow(), [](QWidget* w) {
    TypeInFocus(QStringLiteral("secret"));
    KeyToFocus(Qt::Key_Tab);
    TypeInFocus(QStringLiteral("secret"));
    // The two fields agree here, so OK would have been possible; the empty result comes from
    // Cancel alone.
    QTest::mouseClick(Window(w)->CancelButton, Qt::LeftButton);
  });
  EXPECT_FALSE(AskPassphraseToSeal(nullptr));

  driver.Then(test::OpenPassphraseWindow(), [](QWidget*) {
    TypeInFocus(QStringLiteral("secret"));
    KeyToFocus(Qt::Key_Escape);
  });
  int tried = 0;
  // The callback counts and then accepts whatever it gets. An empty result with a count of 0
  // therefore means that Escape never put the typed text to the test.
  EXPECT_FALSE(AskPassphraseToOpen(nullptr, [&](const Secret&) { return ++tried, true; }));
  EXPECT_EQ(tried, 0);
}

TEST(PassphraseTest, TheFieldsAreClearedWhenTheWindowCloses) {
  for (int result : {mrOk, mrCancel}) {
    for (auto purpose : {TPassphrase::TPurpose::Seal, TPassphrase::TPurpose::Open}) {
      // Built directly and not through the asking functions, so that the fields can still be
      // looked at after ShowModal has returned.
      TPassphrase p(nullptr, purpose);
      p.TryOpen = [](const Secret&) { return true; };
      ModalDriver driver;
      driver.Then(ModalDriver::The(p), [&p, result](QWidget*) {
        TypeInFocus(QStringLiteral("secret"));
        // Edit2 is null when the window is for opening, so the second entry is made only for
        // sealing.
        if (p.Edit2) {
          KeyToFocus(Qt::Key_Tab);
          TypeInFocus(QStringLiteral("secret"));
        }
        KeyToFocus(result == mrOk ? Qt::Key_Return : Qt::Key_Escape);
      });
      EXPECT_EQ(p.ShowModal(), result);
      // Only a sealing OK keeps the passphrase, for the caller to take.
      const bool kept = result == mrOk && purpose == TPassphrase::TPurpose::Seal;
      // Of the four combinations of result and purpose, only mrOk with Seal leaves text in Edit1.
      // Edit2 is empty in each case where it exists.
      EXPECT_EQ(p.Edit1->IsEmpty(), !kept);
      if (p.Edit2) {
        EXPECT_TRUE(p.Edit2->IsEmpty());
      }
      if (kept) {
        EXPECT_EQ(p.TakePassphrase().View(), "secret");
      }
    }
  }
}

TEST(PassphraseTest, AWrongPassphraseKeepsTheWindowOpenAndSaysSo) {
  ModalDriver driver;
  std::vector<std::string> tried;
  driver.Then(test::OpenPassphraseWindow(), [](QWidget* w) {
    TPassphrase* p = Window(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(p));
    EXPECT_EQ(p->Edit2, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), p->Edit1);
    EXPECT_FALSE(p->OKButton->isEnabled());
    // The second text is the right passphrase with a space after it, so it is wrong only if
    // nothing trims it on the way.
    for (const char* wrong : {"tr0ub4dor", "Tr0ub4dor&3 "}) {
      TypeInFocus(QString::fromLatin1(wrong));
      KeyToFocus(Qt::Key_Return);
      ASSERT_TRUE(p->isVisible());
      EXPECT_EQ(p->Label4->text(), QString::fromLatin1(kWrongPassphrase));
      // The window empties the field itself after a refusal. The next round relies on this, since
      // it types without clearing first.
      EXPECT_TRUE(p->Edit1->IsEmpty());
      EXPECT_EQ(QApplication::focusWidget(), p->Edit1);
    }
    TypeInFocus(QStringLiteral("Tr0ub4dor&3"));
    KeyToFocus(Qt::Key_Return);
  });
  // Returning false keeps the window open for another try, and returning true ends the call with
  // success. Each try is recorded first, so the list shows what the window passed on.
  EXPECT_TRUE(AskPassphraseToOpen(nullptr, [&](const Secret& passphrase) {
    tried.emplace_back(passphrase.View());
    return passphrase.View() == "Tr0ub4dor&3";
  }));
  EXPECT_EQ(tried, (std::vector<std::string>{"tr0ub4dor", "Tr0ub4dor&3 ", "Tr0ub4dor&3"}));
}

TEST(PassphraseTest, ControlsHaveNamesForScreenReaders) {
  for (auto purpose : {TPassphrase::TPurpose::Seal, TPassphrase::TPurpose::Open}) {
    TPassphrase p(nullptr, purpose);
    // The windows are never shown in this test: names and buddies must be in place once the
    // constructor is done.
    std::vector<QWidget*> named{p.Edit1, p.PadlockImage};
    if (p.Edit2) named.push_back(p.Edit2);
    for (QWidget* w : named) EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    // The strength and the wrong passphrase are read as they stand.
    p.Label4->setText(QString::fromLatin1(kWrongPassphrase));
    // An accessible name set on the label would be read in place of its text, and a change of text
    // would then go unheard.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(p.Label4)->text(QAccessible::Name), p.Label4->text());
    EXPECT_EQ(p.Label2->buddy(), p.Edit1);
    if (p.Edit2) {
      EXPECT_EQ(p.Label3->buddy(), p.Edit2);
    }
  }
}

}  // namespace
}  // namespace velkast
