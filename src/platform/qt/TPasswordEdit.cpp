#include "platform/qt/TPasswordEdit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <sodium.h>

#include <utility>

#include "platform/qt/Beep.h"
#include "platform/seal/PassphraseInput.h"

namespace velkast {

namespace {

// Room for the longest passphrase taken and the NUL that follows it.
constexpr std::size_t kCapacity = kPassphraseMaxBytes + 1;
constexpr char16_t kBullet = 0x25CF;
constexpr int kMargin = 4;

Secret EmptySecret() {
  Secret s(kCapacity);
  s.Data()[0] = 0;
  return s;
}

int Utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

void PutUtf8(unsigned char* out, char32_t c) {
  const int n = Utf8Length(c);
  if (n == 1) {
    out[0] = static_cast<unsigned char>(c);
    return;
  }
  static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (int i = n - 1; i > 0; --i) {
    out[i] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    c >>= 6;
  }
  out[0] = static_cast<unsigned char>(kLead[n] | c);
}

// Overwrites the characters a key event carries. The event's text shares its buffer with
// the copies Qt made for delivering it, so after this none of them holds the key.
void WipeKeyText(const QKeyEvent* e) {
  QString text = e->text();
  if (text.isEmpty() || !text.data_ptr().isMutable()) return;
  sodium_memzero(const_cast<QChar*>(text.constData()), static_cast<std::size_t>(text.size()) * sizeof(QChar));
}

bool IsPaste(const QKeyEvent* e) {
  return e->matches(QKeySequence::Paste) || (e->key() == Qt::Key_Insert && e->modifiers() == Qt::ShiftModifier);
}

bool Empties(const QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  return (e->key() == Qt::Key_Backspace && mods == Qt::ControlModifier) ||
         (e->key() == Qt::Key_U && mods == Qt::ControlModifier) || e->matches(QKeySequence::DeleteStartOfWord) ||
         e->matches(QKeySequence::DeleteCompleteLine);
}

// The keys that belong to the window (its default and cancel buttons, the focus chain).
bool IsWindowKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Tab ||
         key == Qt::Key_Backtab;
}

}  // namespace

// A screen reader hears a password field: its name, and a bullet for each character.
class TPasswordEditAccessible : public QAccessibleWidget {
 public:
  explicit TPasswordEditAccessible(TPasswordEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}
  TPasswordEdit* Edit() const { return static_cast<TPasswordEdit*>(widget()); }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.passwordEdit = true;
    s.editable = true;
    s.selectableText = false;
    return s;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return QString(Edit()->CharacterCount(), QChar(kBullet));
    return QAccessibleWidget::text(t);
  }
};

namespace {
QAccessibleInterface* PasswordEditAccessible(const QString& key, QObject* object) {
  if (key == QLatin1String("velkast::TPasswordEdit"))
    if (auto* edit = qobject_cast<TPasswordEdit*>(object)) return new TPasswordEditAccessible(edit);
  return nullptr;
}
}  // namespace

TPasswordEdit::TPasswordEdit(QWidget* parent) : QWidget(parent), secret_(EmptySecret()) {
  static const bool installed = (QAccessible::installFactory(&PasswordEditAccessible), true);
  (void)installed;
  setFocusPolicy(Qt::StrongFocus);
  // No input method sees the characters, nor offers to complete or remember them.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setAttribute(Qt::WA_KeyCompression, false);
  setAcceptDrops(false);
  setCursor(Qt::IBeamCursor);
  setBackgroundRole(QPalette::Base);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

TPasswordEdit::~TPasswordEdit() = default;

Secret TPasswordEdit::TakePassphrase() {
  Secret taken = std::exchange(secret_, EmptySecret());
  characters_ = 0;
  update();
  return taken;
}

bool TPasswordEdit::Matches(const TPasswordEdit& other) const {
  return secret_.Size() == other.secret_.Size() &&
         sodium_memcmp(secret_.Data(), other.secret_.Data(), secret_.Size()) == 0;
}

void TPasswordEdit::Clear() {
  sodium_memzero(secret_.Data(), secret_.Capacity());
  secret_.SetSize(0);
  characters_ = 0;
  update();
}

QSize TPasswordEdit::sizeHint() const {
  const QFontMetrics fm(font());
  return QSize(fm.horizontalAdvance(QChar(kBullet)) * 17 + 2 * kMargin, fm.height() + 2 * kMargin);
}

QSize TPasswordEdit::minimumSizeHint() const { return QSize(4 * kMargin, QFontMetrics(font()).height() + 2 * kMargin); }

void TPasswordEdit::Append(const QString& text) {
  std::size_t size = secret_.Size();
  int added = 0;
  bool refused = false;
  // First measure, so that text that does not fit or holds a control is refused whole.
  std::size_t bytes = 0;
  for (qsizetype i = 0; i < text.size() && !refused; ++i) {
    const QChar c = text.at(i);
    char32_t code = c.unicode();
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
      code = QChar::surrogateToUcs4(c, text.at(++i));
    else if (c.isSurrogate())
      refused = true;
    if (QChar::category(code) == QChar::Other_Control) refused = true;
    bytes += static_cast<std::size_t>(Utf8Length(code));
  }
  if (refused || size + bytes + 1 > secret_.Capacity()) {
    Beep();
    return;
  }
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    char32_t code = c.unicode();
    if (c.isHighSurrogate()) code = QChar::surrogateToUcs4(c, text.at(++i));
    PutUtf8(secret_.Data() + size, code);
    size += static_cast<std::size_t>(Utf8Length(code));
    ++added;
  }
  secret_.Data()[size] = 0;
  secret_.SetSize(size);
  characters_ += added;
  Announce();
}

void TPasswordEdit::DeleteLast() {
  std::size_t size = secret_.Size();
  if (size == 0) return;
  // Back over the continuation bytes to the character's first byte.
  do --size;
  while (size > 0 && (secret_.Data()[size] & 0xC0) == 0x80);
  sodium_memzero(secret_.Data() + size, secret_.Size() - size);
  secret_.SetSize(size);
  --characters_;
  Announce();
}

void TPasswordEdit::Empty() {
  if (IsEmpty()) return;
  Clear();
  Announce();
}

void TPasswordEdit::Announce() {
  caret_.Restart();
  update();
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent changed(this, QString(characters_, QChar(kBullet)));
    QAccessible::updateAccessibility(&changed);
  }
  emit Changed();
}

bool TPasswordEdit::event(QEvent* e) {
  // Typing and the field's own keys belong to it, ahead of any shortcut of its window.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    const Qt::KeyboardModifiers mods = k->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const bool typing = !k->text().isEmpty() && k->text().at(0).isPrint() && mods == Qt::NoModifier;
    if (typing || Empties(k) || IsPaste(k) || k->matches(QKeySequence::Copy) || k->matches(QKeySequence::Cut) ||
        k->key() == Qt::Key_Backspace) {
      e->accept();
      return true;
    }
  }
  return QWidget::event(e);
}

void TPasswordEdit::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  if (IsWindowKey(key)) {
    e->ignore();
    return;
  }
  if (Empties(e)) {
    Empty();
  } else if (key == Qt::Key_Backspace) {
    DeleteLast();
  } else if (IsPaste(e)) {
    // A paste would bring the passphrase through the clipboard's text.
    Beep();
  } else if (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Cut) || key == Qt::Key_Left ||
             key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_Delete) {
    // Nothing to copy, and only the end can be edited.
  } else {
    // Ctrl, Alt and Meta make commands whatever text the key carries (a mnemonic the
    // window lacks types nothing); AltGr (Ctrl+Alt) still types.
    const QString text = e->text();
    const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const bool altGr = mods == (Qt::ControlModifier | Qt::AltModifier);
    const bool command = !altGr && (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (command || text.isEmpty() || text.at(0).category() == QChar::Other_Control) {
      e->ignore();
      return;
    }
    Append(text);
  }
  WipeKeyText(e);
  e->accept();
}

void TPasswordEdit::keyReleaseEvent(QKeyEvent* e) {
  if (!IsWindowKey(e->key())) WipeKeyText(e);
  e->ignore();
}

void TPasswordEdit::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionFrame frame;
  frame.initFrom(this);
  frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
  frame.midLineWidth = 0;
  frame.state |= QStyle::State_Sunken;
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &p, this);

  const QRect inner = rect().adjusted(kMargin, 0, -kMargin, 0);
  const QString bullets(characters_, QChar(kBullet));
  const QFontMetrics fm(font());
  const int width = fm.horizontalAdvance(bullets);
  // When the bullets are wider than the field, the end, where typing goes, stays in view.
  const int x = width > inner.width() - 1 ? inner.right() - width : inner.left();
  const int baseline = (height() - fm.height()) / 2 + fm.ascent();
  const QPalette::ColorGroup group = !isEnabled() ? QPalette::Disabled : QPalette::Active;
  p.setClipRect(inner);
  p.setPen(palette().color(group, QPalette::Text));
  p.drawText(QPoint(x, baseline), bullets);
  if (caret_.Visible())
    p.fillRect(QRect(x + width, (height() - fm.height()) / 2, 1, fm.height()), palette().brush(group, QPalette::Text));
}

void TPasswordEdit::timerEvent(QTimerEvent* e) {
  if (!caret_.Tick(e)) {
    QWidget::timerEvent(e);
    return;
  }
  update();
}

void TPasswordEdit::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  caret_.Restart();
  update();
}

void TPasswordEdit::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  caret_.Stop();
  update();
}

void TPasswordEdit::mousePressEvent(QMouseEvent* e) {
  setFocus(Qt::MouseFocusReason);
  e->accept();
}

void TPasswordEdit::contextMenuEvent(QContextMenuEvent* e) { e->accept(); }

QVariant TPasswordEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled: return false;
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                              Qt::ImhNoAutoUppercase);
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor: return QString();
    default: return QWidget::inputMethodQuery(query);
  }
}

}  // namespace velkast
