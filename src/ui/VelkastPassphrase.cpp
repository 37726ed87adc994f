/*
 * Asks for a passphrase in a modal window, either to seal something new or to open a sealed
 * message. Sealing takes the passphrase twice and hands it to the caller once both entries agree.
 * Opening instead passes each attempt to the caller's TryOpen and stays up until one succeeds or
 * the user cancels. EditChange decides after each edit whether OK is enabled, and done clears the
 * fields on the way out.
 */
#include "ui/VelkastPassphrase.h"

#include <cmath>

#include "platform/qt/Application.h"
#include "platform/qt/Art.h"
#include "platform/qt/Controls.h"
#include "platform/seal/NonDumpable.h"
#include "platform/seal/Strength.h"

namespace velkast {

namespace {

constexpr int kWidth = 340;

TPasswordEdit* MakePasswordEdit(QWidget* parent, const char* name, const QString& accessibleName, const QRect& place) {
  auto* edit = new TPasswordEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setAccessibleName(accessibleName);
  edit->setGeometry(place);
  return edit;
}

QString StrengthLine(const Secret& passphrase) {
  // An empty field gets an empty line, not a verdict of weak.
  if (passphrase.Size() == 0) return QString();
  const PassphraseStrength strength = EstimateStrength(passphrase);
  // Rounded down so the line does not overstate: 41.9 bits shows as 41.
  return QStringLiteral("Strength: %1, about %2 bits.")
      .arg(strength.Weak() ? QStringLiteral("weak") : QStringLiteral("good"))
      .arg(std::floor(strength.bits));
}

}  // namespace

TPassphrase::TPassphrase(QWidget* parent, TPurpose purpose) : TForm(parent), purpose_(purpose) {
  const bool sealing = purpose == TPurpose::Seal;
  setObjectName(QStringLiteral("Passphrase"));
  setWindowTitle(sealing ? QStringLiteral("Seal with a Passphrase") : QStringLiteral("Sealed Message"));
  SetBorder(this, TBorderStyle::bsDialog, biSystemMenu);
  // The top of the button panel, which is 46 high: the client area is 174 high for sealing, with
  // its second field and two note lines, and 144 for opening.
  const int bottom = sealing ? 128 : 98;
  SetFixedClientSize(kWidth, bottom + 46);
  setWindowIcon(ProgramIconImage());
  setFont(WindowFont());

  PadlockImage = new QLabel(this);
  PadlockImage->setObjectName(QStringLiteral("PadlockImage"));
  PadlockImage->setPixmap(Picture(QStringLiteral("padlock")));
  PadlockImage->setGeometry(12, 10, 16, 16);
  PadlockImage->setAccessibleName(QStringLiteral("Padlock"));
  Label1 = MakeLabel(this, "Label1",
                     sealing ? QStringLiteral("Only this passphrase will open the message.")
                             : QStringLiteral("The message in this picture is sealed with a passphrase."),
                     QRect(36, 10, kWidth - 44, 16));

  Label2 = MakeLabel(this, "Label2", QStringLiteral("&Passphrase:"), QRect(12, 42, 94, 16));
  Edit1 = MakePasswordEdit(this, "Edit1", QStringLiteral("Passphrase"), QRect(108, 38, kWidth - 120, 23));
  Label2->setBuddy(Edit1);
  // These three exist only when sealing; the null Edit2 is what later code tests before touching
  // the second field.
  Label3 = nullptr;
  Edit2 = nullptr;
  Label5 = nullptr;
  if (sealing) {
    Label3 = MakeLabel(this, "Label3", QStringLiteral("&Again:"), QRect(12, 72, 94, 16));
    Edit2 = MakePasswordEdit(this, "Edit2", QStringLiteral("Passphrase again"), QRect(108, 68, kWidth - 120, 23));
    Label3->setBuddy(Edit2);
    Label4 = MakeLabel(this, "Label4", QString(), QRect(108, 94, kWidth - 116, 16));
    Label5 = MakeLabel(this, "Label5", QString(), QRect(108, 110, kWidth - 116, 16));
  } else {
    Label4 = MakeLabel(this, "Label4", QString(), QRect(108, 64, kWidth - 116, 30));
    Label4->setWordWrap(true);
  }
  // A screen reader reads these lines by their text, which it is told of as it changes.
  for (QLabel* line : {Label4, Label5})
    if (line) line->setTextFormat(Qt::PlainText);

  // The panel comes before the buttons so that it lies behind them.
  Panel1 = MakePanel(this, "Panel1", QRect(0, bottom, kWidth, 46));
  OKButton = MakeBitBtn(this, "OKButton", "ok", QStringLiteral("OK"), QRect(84, bottom + 11, 75, 25));
  OKButton->setDefault(true);
  CancelButton = MakeBitBtn(this, "CancelButton", "cancel", QStringLiteral("Cancel"), QRect(181, bottom + 11, 75, 25));
  if (Edit2) {
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, OKButton);
  } else {
    setTabOrder(Edit1, OKButton);
  }
  setTabOrder(OKButton, CancelButton);

  connect(Edit1, &TPasswordEdit::Changed, this, [this] { EditChange(); });
  if (Edit2) connect(Edit2, &TPasswordEdit::Changed, this, [this] { EditChange(); });
  connect(OKButton, &QPushButton::clicked, this, [this] { Guarded([this] { OKButtonClick(); }); });
  SetModalResult(CancelButton, mrCancel);
  // Sets the first state, with OK disabled while the fields are empty. It uses the button and the
  // note lines, so it must come last.
  EditChange();
}

void TPassphrase::EditChange() {
  if (purpose_ == TPurpose::Seal) {
    // Two empty fields would match, so emptiness is ruled out first. With "abc" above and "ab"
    // below, OK is disabled and the note says they differ; typing the "c" clears the note and
    // enables OK.
    const bool agree = !Edit1->IsEmpty() && Edit1->Matches(*Edit2);
    OKButton->setEnabled(agree);
    Label4->setText(StrengthLine(Edit1->Passphrase()));
    Label5->setText(Edit2->IsEmpty() || agree ? QString() : QStringLiteral("The two passphrases differ."));
  } else {
    // Label4 is left alone here, so the wrong-passphrase note stays while the next attempt is
    // typed.
    OKButton->setEnabled(!Edit1->IsEmpty());
  }
}

void TPassphrase::OKButtonClick() {
  if (!OKButton->isEnabled()) return;
  if (purpose_ == TPurpose::Seal) {
    done(mrOk);
    return;
  }
  bool opened = false;
  {
    // The inner block ends the wait cursor before the window closes or reports a failure. An unset
    // TryOpen counts as a failed attempt.
    const TBusyCursor busy;
    opened = TryOpen && TryOpen(Edit1->Passphrase());
  }
  if (opened) {
    done(mrOk);
    return;
  }
  Edit1->Clear();
  Label4->setText(QString::fromLatin1(kWrongPassphrase));
  // Called after the clearing so that OK is disabled until something is typed again.
  EditChange();
  Edit1->setFocus(Qt::OtherFocusReason);
}

void TPassphrase::FormActivate() {
  // Coming back to the window leaves the caret in the field the user was in.
  if (!Edit1->hasFocus() && !(Edit2 && Edit2->hasFocus())) Edit1->setFocus(Qt::ActiveWindowFocusReason);
}

void TPassphrase::done(int result) {
  // What was typed goes with the window, unless OK hands it over.
  if (result != mrOk || purpose_ == TPurpose::Open) Edit1->Clear();
  if (Edit2) Edit2->Clear();
  TForm::done(result);
}

std::optional<Secret> AskPassphraseToSeal(QWidget* owner) {
  // Done before the window exists, so that it is in force before the first key is typed.
  MakeNonDumpable();
  TPassphrase window(owner, TPassphrase::TPurpose::Seal);
  if (window.ShowModal() != mrOk) return std::nullopt;
  return window.TakePassphrase();
}

// The passphrase itself is not returned; whatever opening yields, tryOpen has to keep. It may run
// several times, once for each OK.
bool AskPassphraseToOpen(QWidget* owner, const std::function<bool(const Secret&)>& tryOpen) {
  MakeNonDumpable();
  TPassphrase window(owner, TPassphrase::TPurpose::Open);
  window.TryOpen = tryOpen;
  return window.ShowModal() == mrOk;
}

}  // namespace velkast
