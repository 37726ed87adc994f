#include "platform/qt/TMemo.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <sodium.h>

#include "platform/qt/Beep.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/Drag.h"
#include "platform/text/Cp1252.h"
#include "platform/text/Utf8.h"

namespace velkast {

namespace {

// Overwrites a text the box alone holds before it goes.
void Wipe(QString& text) {
  if (!text.isEmpty() && !text.data_ptr().isShared())
    sodium_memzero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
}
void Wipe(std::optional<std::string>& bytes) {
  if (bytes) sodium_memzero(bytes->data(), bytes->size());
  bytes.reset();
}

constexpr double kMargin = 4;  // around the text, as a plain text box has
constexpr char16_t kParagraphSeparator = 0x2029;
constexpr char16_t kLineSeparator = 0x2028;

bool IsBreak(QChar c) {
  return c == u'\n' || c == u'\r' || c.unicode() == kParagraphSeparator || c.unicode() == kLineSeparator;
}

// Characters drawn as nothing but a space's width: controls, which a message may hold.
bool Shown(char16_t c) { return c >= 0x20 && !(c >= 0x7F && c < 0xA0); }

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// The bytes of a UTF-16 code unit's character in UTF-8: each half of a surrogate pair
// counts 2 of the pair's 4.
int Utf8Bytes(char16_t c) { return c < 0x80 ? 1 : c < 0x800 || QChar::isSurrogate(c) ? 2 : 3; }

// The information box for input refused whole: it names what cannot be stored.
void ShowRefused(const std::vector<char32_t>& refused) {
  constexpr std::size_t kNamed = 10;
  std::string names;
  for (std::size_t i = 0; i < refused.size() && i < kNamed; ++i) names += (i ? ", " : "") + DescribeCharacter(refused[i]);
  if (refused.size() > kNamed) names += ", and " + std::to_string(refused.size() - kNamed) + " more";
  const char* lead = refused.size() == 1 ? "The text holds a character that a message cannot store: "
                                         : "The text holds characters that a message cannot store: ";
  MessageDlg(QString::fromUtf8(lead + names + ".\nNothing was inserted."), TMsgDlgType::mtInformation);
}

int Count(QStringView text, QChar c) { return static_cast<int>(text.count(c)); }

// Redo is the platform's key (Ctrl+Shift+Z here) and Ctrl+Y, as users of other systems
// expect.
bool IsRedo(const QKeyEvent* k) {
  return k->matches(QKeySequence::Redo) ||
         (k->key() == Qt::Key_Y && (k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier);
}

}  // namespace

// What a screen reader reads and edits: the text, the cursor and the selection.
class TMemoAccessible : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
 public:
  explicit TMemoAccessible(TMemo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}
  TMemo* Memo() const { return static_cast<TMemo*>(widget()); }

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface && !Memo()->isReadOnly())
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.multiLine = true;
    s.selectableText = true;
    s.readOnly = Memo()->isReadOnly();
    s.editable = !Memo()->isReadOnly();
    return s;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return Memo()->toPlainText();
    return QAccessibleWidget::text(t);
  }

  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index == 0 && Memo()->HasSelection()) {
      *start = Memo()->SelectionStart();
      *end = Memo()->SelectionEnd();
    }
  }
  int selectionCount() const override { return Memo()->HasSelection() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int) override { Memo()->SetCursorPosition(Memo()->CursorPosition()); }
  void setSelection(int, int start, int end) override {
    Memo()->SetCursorPosition(start);
    Memo()->SetCursorPosition(end, true);
  }
  int cursorPosition() const override { return Memo()->CursorPosition(); }
  void setCursorPosition(int position) override { Memo()->SetCursorPosition(position); }
  QString text(int start, int end) const override { return Memo()->toPlainText().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(Memo()->toPlainText().size()); }
  QRect characterRect(int offset) const override {
    TMemo* m = Memo();
    const int line = m->LineOf(offset);
    const double x = m->XOf(line, offset);
    const double w = offset < m->text_.size() ? m->layout_.Advance(m->text_.at(offset).unicode()) : 1;
    const QRectF r(x, kMargin + (line - m->verticalScrollBar()->value()) * m->lineHeight_, w, m->lineHeight_);
    return QRect(m->viewport()->mapToGlobal(r.topLeft().toPoint()), r.size().toSize());
  }
  int offsetAtPoint(const QPoint& point) const override {
    return Memo()->PositionAt(Memo()->viewport()->mapFromGlobal(point));
  }
  void scrollToSubstring(int start, int) override {
    Memo()->SetCursorPosition(start);
  }
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return QString();
  }

  void deleteText(int start, int end) override { replaceText(start, end, QString()); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void replaceText(int start, int end, const QString& text) override {
    Memo()->SetCursorPosition(start);
    Memo()->SetCursorPosition(end, true);
    if (text.isEmpty())
      Memo()->DeleteSelection();
    else if (Memo()->Unstorable(text).empty())
      Memo()->InsertUserText(text, true);
  }
};

namespace {
QAccessibleInterface* MemoAccessible(const QString& key, QObject* object) {
  if (key == QLatin1String("velkast::TMemo"))
    if (auto* memo = qobject_cast<TMemo*>(object)) return new TMemoAccessible(memo);
  return nullptr;
}
}  // namespace

TMemo::TMemo(QWidget* parent) : QAbstractScrollArea(parent) {
  static const bool installed = (QAccessible::installFactory(&MemoAccessible), true);
  (void)installed;
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAcceptDrops(true);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setAcceptDrops(true);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(1);
  MeasureFont();
  LayoutAll();
}

TMemo::~TMemo() = default;

QSize TMemo::sizeHint() const { return QSize(256, 192); }

// ---- the text -------------------------------------------------------------------------

// Line breaks of every kind are stored as CR LF. A message holds no NUL, at which a shown
// message would end; Windows-1252 holds few characters, UTF-8 all but a lone surrogate.
std::vector<char32_t> TMemo::Unstorable(const QString& text) const {
  std::vector<char32_t> found;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    char32_t code = c.unicode();
    const bool paired = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    if (paired) code = QChar::surrogateToUcs4(c, text.at(++i));
    if (IsBreak(c)) continue;
    const bool stored = encoding_ == TEncoding::Cp1252 ? MessageByte(code).has_value()
                                                      : code != 0 && (paired || !c.isSurrogate());
    if (stored) continue;
    if (std::find(found.begin(), found.end(), code) == found.end()) found.push_back(code);
  }
  return found;
}

void TMemo::SetEncoding(TEncoding encoding) {
  encoding_ = encoding;
  wide_ = WideBytes(text_);
  Wipe(setBytes_);
  ForgetHistory();
}

void TMemo::SetSecret(bool secret) {
  secret_ = secret;
  QClipboard* clipboard = QApplication::clipboard();
  if (secret && clipboard->supportsSelection() && clipboard->ownsSelection()) clipboard->clear(QClipboard::Selection);
}

int TMemo::WideBytes(QStringView text) const {
  if (encoding_ == TEncoding::Cp1252) return 0;
  int wide = 0;
  for (QChar c : text) wide += Utf8Bytes(c.unicode()) - 1;
  return wide;
}

int TMemo::Snap(int position, bool forward) const {
  if (position > 0 && position < text_.size() && text_.at(position).isLowSurrogate() &&
      text_.at(position - 1).isHighSurrogate())
    return forward ? position + 1 : position - 1;
  return position;
}

void TMemo::SetMaxLength(int bytes) {
  maxLength_ = bytes;
  ForgetHistory();
}

int TMemo::ByteLength() const {
  if (setBytes_) return static_cast<int>(setBytes_->size());
  return static_cast<int>(text_.size()) + breaks_ + wide_;
}

std::string TMemo::Text() const {
  if (setBytes_) return *setBytes_;
  std::string bytes;
  // Reserved whole, so that no copy of the text is left behind by a reallocation.
  bytes.reserve(static_cast<std::size_t>(ByteLength()));
  if (encoding_ == TEncoding::Utf8) {
    for (qsizetype i = 0; i < text_.size(); ++i) {
      const QChar c = text_.at(i);
      if (c == u'\n') {
        bytes += "\r\n";
      } else if (c.isHighSurrogate() && i + 1 < text_.size() && text_.at(i + 1).isLowSurrogate()) {
        AppendUtf8(bytes, QChar::surrogateToUcs4(c, text_.at(++i)));
      } else {
        // Input is filtered, so this only guards against a change that bypassed it.
        if (c.isSurrogate()) throw std::runtime_error("The text holds half of a character");
        AppendUtf8(bytes, c.unicode());
      }
    }
    return bytes;
  }
  for (QChar c : text_) {
    if (c == u'\n') {
      bytes += "\r\n";
      continue;
    }
    const auto b = Cp1252Byte(c.unicode());
    // Input is filtered, so this only guards against a change that bypassed it.
    if (!b) throw std::runtime_error("The text holds a character outside the 8-bit character set");
    bytes.push_back(static_cast<char>(*b));
  }
  return bytes;
}

void TMemo::SetText(std::string_view bytes) {
  bytes = bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
  QString shown;
  shown.reserve(static_cast<qsizetype>(bytes.size()));
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '\r' || b == '\n') {
      i += b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1;
      shown += QChar(u'\n');
    } else if (encoding_ == TEncoding::Cp1252) {
      shown += QChar(static_cast<char16_t>(Cp1252Char(b)));
      ++i;
    } else if (const std::optional<char32_t> c = NextUtf8(bytes, i)) {
      shown += QString::fromUcs4(&*c, 1);
    } else {
      throw std::invalid_argument("The text is not UTF-8");
    }
  }
  ResetText(shown);
  Wipe(setBytes_);
  setBytes_ = std::string(bytes);
}

void TMemo::Clear() {
  // The text goes from memory too, not only from view: a message may be one to seal or
  // one just opened. Only buffers the box alone holds are overwritten.
  Wipe(text_);
  Wipe(setBytes_);
  ResetText(QString());
}

void TMemo::Forget(std::vector<Edit>& edits) {
  for (Edit& edit : edits) {
    Wipe(edit.removed);
    Wipe(edit.inserted);
  }
  edits.clear();
}

void TMemo::ForgetHistory() {
  Forget(undo_);
  Forget(redo_);
  mergeTyping_ = false;
}

void TMemo::ResetText(const QString& shown) {
  text_ = shown;
  breaks_ = Count(text_, u'\n');
  wide_ = WideBytes(text_);
  cursor_ = anchor_ = 0;
  atLineEnd_ = false;
  goalX_ = -1;
  preedit_.clear();
  ForgetHistory();
  LayoutAll();
  verticalScrollBar()->setValue(0);
  viewport()->update();
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent changed(this, text_);
    QAccessible::updateAccessibility(&changed);
  }
}

QString TMemo::LineText(int i) const { return layout_.LineText(i); }

QString TMemo::SelectedText() const { return text_.mid(SelectionStart(), SelectionEnd() - SelectionStart()); }

void TMemo::setReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
  viewport()->setCursor(readOnly ? Qt::ArrowCursor : Qt::IBeamCursor);
  viewport()->update();
}

int TMemo::Room() const {
  if (maxLength_ < 0) return -1;
  const int selected = SelectionEnd() - SelectionStart();
  const QStringView selection = QStringView(text_).sliced(SelectionStart(), selected);
  const int breaks = selected ? Count(selection, u'\n') + WideBytes(selection) : 0;
  return std::max(0, maxLength_ - (ByteLength() - selected - breaks));
}

bool TMemo::InsertUserText(const QString& text, bool cutToFit, EditKind kind) {
  if (readOnly_ || !Unstorable(text).empty()) return false;
  QString kept;
  kept.reserve(text.size());
  int bytes = 0;
  const int room = Room();
  bool full = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    QChar c = text.at(i);
    int cost = encoding_ == TEncoding::Utf8 ? Utf8Bytes(c.unicode()) : 1;
    // A surrogate pair goes in whole or not at all.
    const bool pair = c.isHighSurrogate() && i + 1 < text.size();
    if (pair) cost += Utf8Bytes(text.at(i + 1).unicode());
    if (IsBreak(c)) {
      if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
      c = QChar(u'\n');
      cost = 2;
    }
    if (room >= 0 && bytes + cost > room) {
      full = true;
      break;
    }
    kept += c;
    if (pair) kept += text.at(++i);
    bytes += cost;
  }
  if (kept.isEmpty() || (full && !cutToFit)) return false;
  Replace(SelectionStart(), SelectionEnd() - SelectionStart(), kept, kind);
  return true;
}

void TMemo::DeleteSelection() {
  if (!readOnly_ && HasSelection()) Replace(SelectionStart(), SelectionEnd() - SelectionStart(), QString(), EditKind::Other);
}

void TMemo::Replace(int position, int count, const QString& text, EditKind kind) {
  const QString removed = text_.mid(position, count);
  // Typing goes on the last edit while the user goes on typing, and so do deletions one
  // character at a time in the same direction, so undo takes back a run of them at once.
  Edit* last = mergeTyping_ && !undo_.empty() ? &undo_.back() : nullptr;
  if (last && kind == EditKind::Typing && last->kind == EditKind::Typing && count == 0 &&
      last->position + last->inserted.size() == position) {
    last->inserted += text;
  } else if (last && kind == EditKind::DeleteBack && last->kind == kind && last->position == position + count &&
             text.isEmpty()) {
    last->position = position;
    last->removed.prepend(removed);
  } else if (last && kind == EditKind::DeleteForward && last->kind == kind && last->position == position &&
             text.isEmpty()) {
    last->removed += removed;
  } else {
    undo_.push_back(Edit{position, removed, text, kind});
  }
  Forget(redo_);
  Splice(position, count, text);
  mergeTyping_ = kind != EditKind::Other;
  emit Changed();
}

void TMemo::Splice(int position, int count, const QString& text) {
  const QString removed = text_.mid(position, count);
  text_.replace(position, count, text);
  breaks_ += Count(text, u'\n') - Count(removed, u'\n');
  wide_ += WideBytes(text) - WideBytes(removed);
  Wipe(setBytes_);
  layout_.Relayout(position, count, static_cast<int>(text.size()));
  UpdateScrollBar();
  viewport()->update();
  cursor_ = anchor_ = position + static_cast<int>(text.size());
  atLineEnd_ = false;
  goalX_ = -1;
  if (QAccessible::isActive()) {
    if (!removed.isEmpty()) {
      QAccessibleTextRemoveEvent event(this, position, removed);
      QAccessible::updateAccessibility(&event);
    }
    if (!text.isEmpty()) {
      QAccessibleTextInsertEvent event(this, position, text);
      QAccessible::updateAccessibility(&event);
    }
  }
  CursorChanged();
}

void TMemo::undo() { Step(undo_, redo_, true); }

void TMemo::redo() { Step(redo_, undo_, false); }

void TMemo::Step(std::vector<Edit>& from, std::vector<Edit>& to, bool back) {
  if (readOnly_ || from.empty()) return;
  int restoredAt = 0;
  int restored = 0;
  bool more = true;
  while (more) {
    Edit edit = std::move(from.back());
    from.pop_back();
    const QString& now = back ? edit.inserted : edit.removed;
    const QString& then = back ? edit.removed : edit.inserted;
    Splice(edit.position, static_cast<int>(now.size()), then);
    restoredAt = edit.position;
    restored = static_cast<int>(then.size());
    // Undo meets the joined edit first, redo the one it is joined to.
    more = !from.empty() && (back ? edit.joined : from.back().joined);
    to.push_back(std::move(edit));
  }
  if (back) {
    anchor_ = restoredAt;
    MoveCursor(restoredAt + restored, true);
  }
  mergeTyping_ = false;
  emit Changed();
}

void TMemo::selectAll() {
  anchor_ = 0;
  MoveCursor(static_cast<int>(text_.size()), true);
}

void TMemo::copy() {
  if (HasSelection()) QApplication::clipboard()->setText(SelectedText());
}

void TMemo::cut() {
  if (readOnly_ || !HasSelection()) return;
  copy();
  DeleteSelection();
}

void TMemo::paste() {
  if (readOnly_) return;
  const QMimeData* source = QApplication::clipboard()->mimeData();
  if (!source || !source->hasText()) return;
  const QString text = source->text();
  if (const auto refused = Unstorable(text); !refused.empty()) {
    ShowRefused(refused);
    return;
  }
  if (maxLength_ != 0) InsertUserText(text, true);
}

// ---- layout ---------------------------------------------------------------------------

void TMemo::MeasureFont() {
  // Without kerning and shaping a line is as wide as its characters' advances, so the
  // table lays out what the painter draws.
  drawFont_ = font();
  drawFont_.setKerning(false);
  drawFont_.setStyleStrategy(QFont::StyleStrategy(drawFont_.styleStrategy() | QFont::PreferNoShaping));
  const QFontMetricsF metrics(drawFont_);
  lineHeight_ = std::max(1.0, metrics.lineSpacing());
  ascent_ = metrics.ascent();
  space_ = metrics.horizontalAdvance(QLatin1Char(' '));
  // A character beyond the first 65,536 is laid out as wide as the replacement character,
  // on its first half.
  layout_.SetMeasure([metrics, space = space_](char16_t c) {
    if (QChar::isSurrogate(c)) return QChar::isHighSurrogate(c) ? metrics.horizontalAdvance(QChar(0xFFFD)) : 0.0;
    return Shown(c) ? metrics.horizontalAdvance(QChar(c)) : space;
  });
  layout_.SetWrapWidth(WrapWidth());
}

double TMemo::WrapWidth() const { return std::max(1.0, viewport()->width() - 2 * kMargin - 1); }

void TMemo::LayoutAll() {
  layout_.LayoutAll();
  UpdateScrollBar();
}

int TMemo::LineOf(int position) const {
  int line = layout_.LineAt(position);
  // At a wrap the position ends the line above when the cursor was put at its end.
  if (line > 0 && position == cursor_ && atLineEnd_ && layout_.LineStart(line) == position &&
      text_.at(position - 1) != u'\n')
    --line;
  return line;
}

double TMemo::XOf(int line, int position) const { return kMargin + layout_.XOf(line, position); }

int TMemo::PositionAt(QPointF point) const {
  const int line = std::clamp(verticalScrollBar()->value() + static_cast<int>(std::floor((point.y() - kMargin) / lineHeight_)),
                              0, LineCount() - 1);
  return Snap(layout_.PositionInLine(line, point.x() - kMargin), true);
}

int TMemo::VisibleLines() const {
  return std::max(1, static_cast<int>((viewport()->height() - 2 * kMargin) / lineHeight_));
}

void TMemo::UpdateScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  bar->setRange(0, std::max(0, LineCount() - VisibleLines()));
  bar->setPageStep(VisibleLines());
}

QRectF TMemo::CaretRect() const {
  const int line = LineOf(cursor_);
  double x = XOf(line, cursor_);
  for (QChar c : preedit_) x += layout_.Advance(c.unicode());
  const double y = kMargin + (line - verticalScrollBar()->value()) * lineHeight_;
  return QRectF(x, y, 1, lineHeight_);
}

void TMemo::EnsureCursorVisible() {
  const int line = LineOf(cursor_);
  QScrollBar* bar = verticalScrollBar();
  if (line < bar->value())
    bar->setValue(line);
  else if (line >= bar->value() + VisibleLines())
    bar->setValue(line - VisibleLines() + 1);
}

void TMemo::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  if (layout_.SetWrapWidth(WrapWidth())) LayoutAll();
  UpdateScrollBar();
}

void TMemo::changeEvent(QEvent* e) {
  QAbstractScrollArea::changeEvent(e);
  if (e->type() == QEvent::FontChange) {
    MeasureFont();
    LayoutAll();
    viewport()->update();
  } else if (e->type() == QEvent::ActivationChange || e->type() == QEvent::EnabledChange) {
    viewport()->update();
  }
}

void TMemo::scrollContentsBy(int, int) { viewport()->update(); }

// ---- painting -------------------------------------------------------------------------

void TMemo::paintEvent(QPaintEvent* e) {
  QPainter p(viewport());
  p.setFont(drawFont_);
  const QPalette::ColorGroup group = !isEnabled() ? QPalette::Disabled
                                     : isActiveWindow() ? QPalette::Active
                                                        : QPalette::Inactive;
  const QPalette& pal = palette();
  const int top = verticalScrollBar()->value();
  const int bottom = std::min(LineCount(), top + VisibleLines() + 2);
  const int selStart = SelectionStart();
  const int selEnd = SelectionEnd();
  const QRect clip = e->rect();
  for (int line = top; line < bottom; ++line) {
    const double y = kMargin + (line - top) * lineHeight_;
    if (y > clip.bottom() + 1 || y + lineHeight_ < clip.top()) continue;
    const int start = layout_.LineStart(line);
    const int end = layout_.LineEnd(line);
    // Runs of the same look (selected or not, shown or a control) are drawn at once.
    double x = kMargin;
    int i = start;
    while (i < end) {
      const bool selected = i >= selStart && i < selEnd;
      const bool shown = Shown(text_.at(i).unicode());
      int j = i;
      double w = 0;
      while (j < end && (j >= selStart && j < selEnd) == selected &&
             Shown(text_.at(j).unicode()) == shown) {
        w += layout_.Advance(text_.at(j).unicode());
        ++j;
      }
      if (selected) p.fillRect(QRectF(x, y, w, lineHeight_), pal.brush(group, QPalette::Highlight));
      if (shown) {
        p.setPen(pal.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        p.drawText(QPointF(x, y + ascent_), text_.mid(i, j - i));
      }
      x += w;
      i = j;
    }
    // A selected line break shows as a space's width of selection.
    if (end < selEnd && end >= selStart && end < text_.size() && text_.at(end) == u'\n')
      p.fillRect(QRectF(x, y, space_, lineHeight_), pal.brush(group, QPalette::Highlight));
  }
  const QRectF caret = CaretRect();
  if (!preedit_.isEmpty()) {
    const double x = caret.x() - [&] {
      double w = 0;
      for (QChar c : preedit_) w += layout_.Advance(c.unicode());
      return w;
    }();
    p.setPen(pal.color(group, QPalette::Text));
    QFont underlined = drawFont_;
    underlined.setUnderline(true);
    p.setFont(underlined);
    p.drawText(QPointF(x, caret.y() + ascent_), preedit_);
  }
  if (caret_.Visible()) p.fillRect(caret, pal.brush(group, QPalette::Text));
  if (dropCaret_ >= 0) {
    const int line = LineOf(dropCaret_);
    const double y = kMargin + (line - top) * lineHeight_;
    p.fillRect(QRectF(XOf(line, dropCaret_), y, 1, lineHeight_), pal.brush(group, QPalette::Text));
  }
}

void TMemo::timerEvent(QTimerEvent* e) {
  if (!caret_.Tick(e)) {
    QAbstractScrollArea::timerEvent(e);
    return;
  }
  viewport()->update(CaretRect().toAlignedRect().adjusted(-1, 0, 1, 0));
}

void TMemo::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  caret_.Restart();
  viewport()->update();
}

void TMemo::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  caret_.Stop();
  viewport()->update();
}

// ---- the cursor -----------------------------------------------------------------------

void TMemo::SetCursorPosition(int position, bool keepAnchor) {
  MoveCursor(Snap(std::clamp(position, 0, static_cast<int>(text_.size())), false), keepAnchor);
}

void TMemo::MoveCursor(int position, bool keepAnchor, bool atLineEnd) {
  cursor_ = position;
  if (!keepAnchor) anchor_ = position;
  atLineEnd_ = atLineEnd;
  goalX_ = -1;
  mergeTyping_ = false;
  CursorChanged();
  viewport()->update();
}

void TMemo::CursorChanged() {
  EnsureCursorVisible();
  caret_.Restart();
  if (HasSelection() && !secret_ && QApplication::clipboard()->supportsSelection())
    QApplication::clipboard()->setText(SelectedText(), QClipboard::Selection);
  if (QAccessible::isActive()) {
    QAccessibleTextCursorEvent moved(this, cursor_);
    QAccessible::updateAccessibility(&moved);
    if (HasSelection()) {
      QAccessibleTextSelectionEvent selected(this, SelectionStart(), SelectionEnd());
      QAccessible::updateAccessibility(&selected);
    }
  }
  if (testAttribute(Qt::WA_InputMethodEnabled) && hasFocus())
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition | Qt::ImAnchorPosition);
}

int TMemo::WordStartBefore(int position) const {
  int i = position;
  while (i > 0 && text_.at(i - 1).isSpace()) --i;
  if (i > 0 && IsWordChar(text_.at(i - 1))) {
    while (i > 0 && IsWordChar(text_.at(i - 1))) --i;
  } else if (i > 0) {
    --i;
  }
  return i;
}

int TMemo::WordEndAfter(int position) const {
  const int n = static_cast<int>(text_.size());
  int i = position;
  if (i < n && IsWordChar(text_.at(i))) {
    while (i < n && IsWordChar(text_.at(i))) ++i;
  } else if (i < n && !text_.at(i).isSpace()) {
    ++i;
  }
  while (i < n && text_.at(i).isSpace() && text_.at(i) != u'\n') ++i;
  return i;
}

void TMemo::SelectWordAt(int position) {
  const int n = static_cast<int>(text_.size());
  int start = position;
  int end = position;
  if (position < n && IsWordChar(text_.at(position))) {
    while (start > 0 && IsWordChar(text_.at(start - 1))) --start;
    while (end < n && IsWordChar(text_.at(end))) ++end;
  } else if (position < n && text_.at(position) != u'\n') {
    end = position + 1;
  }
  anchor_ = start;
  MoveCursor(end, true);
}

TMemo::CursorTarget TMemo::Vertical(int lines) const {
  const int line = LineOf(cursor_);
  const double goal = goalX_ < 0 ? XOf(line, cursor_) : goalX_;
  if (line + lines < 0) return {0, false, goal};
  if (line + lines >= LineCount()) return {Length(), false, goal};
  return {Snap(layout_.PositionInLine(line + lines, goal - kMargin), true), false, goal};
}

// Where each key that moves the cursor takes it, with Shift or without: a row for each
// pair of keys. The page keys also scroll the view by a page.
bool TMemo::Navigate(QKeyEvent* e) {
  using K = QKeySequence;
  using Target = CursorTarget;
  struct Row {
    K::StandardKey move;
    K::StandardKey select;
    Target (*where)(const TMemo& m, bool select);
    int pages = 0;
  };
  static constexpr Row kMoves[] = {
      {K::MoveToNextChar, K::SelectNextChar,
       [](const TMemo& m, bool select) {
         return Target{!select && m.HasSelection() ? m.SelectionEnd() : m.Snap(std::min(m.Length(), m.cursor_ + 1), true)};
       }},
      {K::MoveToPreviousChar, K::SelectPreviousChar,
       [](const TMemo& m, bool select) {
         return Target{!select && m.HasSelection() ? m.SelectionStart() : m.Snap(std::max(0, m.cursor_ - 1), false)};
       }},
      {K::MoveToNextWord, K::SelectNextWord, [](const TMemo& m, bool) { return Target{m.WordEndAfter(m.cursor_)}; }},
      {K::MoveToPreviousWord, K::SelectPreviousWord,
       [](const TMemo& m, bool) { return Target{m.WordStartBefore(m.cursor_)}; }},
      {K::MoveToNextLine, K::SelectNextLine, [](const TMemo& m, bool) { return m.Vertical(1); }},
      {K::MoveToPreviousLine, K::SelectPreviousLine, [](const TMemo& m, bool) { return m.Vertical(-1); }},
      {K::MoveToNextPage, K::SelectNextPage, [](const TMemo& m, bool) { return m.Vertical(m.VisibleLines()); }, 1},
      {K::MoveToPreviousPage, K::SelectPreviousPage,
       [](const TMemo& m, bool) { return m.Vertical(-m.VisibleLines()); }, -1},
      {K::MoveToStartOfLine, K::SelectStartOfLine,
       [](const TMemo& m, bool) { return Target{m.layout_.LineStart(m.LineOf(m.cursor_))}; }},
      {K::MoveToEndOfLine, K::SelectEndOfLine,
       [](const TMemo& m, bool) {
         const int to = m.layout_.LineEnd(m.LineOf(m.cursor_));
         return Target{to, to < m.Length() && m.text_.at(to) != u'\n'};
       }},
      {K::MoveToStartOfDocument, K::SelectStartOfDocument, [](const TMemo&, bool) { return Target{0}; }},
      {K::MoveToEndOfDocument, K::SelectEndOfDocument, [](const TMemo& m, bool) { return Target{m.Length()}; }},
      {K::MoveToStartOfBlock, K::SelectStartOfBlock,
       [](const TMemo& m, bool) {
         return Target{m.cursor_ == 0 ? 0 : static_cast<int>(m.text_.lastIndexOf(u'\n', m.cursor_ - 1) + 1)};
       }},
      {K::MoveToEndOfBlock, K::SelectEndOfBlock,
       [](const TMemo& m, bool) {
         const qsizetype feed = m.text_.indexOf(u'\n', m.cursor_);
         return Target{feed < 0 ? m.Length() : static_cast<int>(feed)};
       }},
  };
  for (const Row& row : kMoves) {
    const bool select = !e->matches(row.move);
    if (select && !e->matches(row.select)) continue;
    const Target t = row.where(*this, select);
    if (row.pages) verticalScrollBar()->setValue(verticalScrollBar()->value() + row.pages * VisibleLines());
    MoveCursor(t.to, select, t.atLineEnd);
    goalX_ = t.goalX;
    return true;
  }
  return false;
}

// ---- input ----------------------------------------------------------------------------

bool TMemo::event(QEvent* e) {
  // Editing keys belong to the text box, ahead of any shortcut of its window.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    using K = QKeySequence;
    for (K::StandardKey key : {K::Copy, K::Cut, K::Paste, K::Undo, K::Redo, K::SelectAll, K::Delete,
                               K::DeleteStartOfWord, K::DeleteEndOfWord, K::MoveToStartOfDocument,
                               K::MoveToEndOfDocument, K::MoveToNextWord, K::MoveToPreviousWord}) {
      if (k->matches(key)) {
        e->accept();
        return true;
      }
    }
    if (IsRedo(k)) {
      e->accept();
      return true;
    }
    const Qt::KeyboardModifiers mods = k->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (!k->text().isEmpty() && k->text().at(0).isPrint() && mods == Qt::NoModifier) {
      e->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(e);
}

void TMemo::keyPressEvent(QKeyEvent* e) {
  // Every Enter belongs to the text box, as a line break (CR LF), also with Shift; taken
  // here so that it never reaches the window's default button, even when it does not fit
  // or the text is read-only.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (!readOnly_) InsertUserText(QStringLiteral("\n"), false);
    e->accept();
    return;
  }
  // Tab, with any modifier, only moves the focus and never inserts a tab.
  if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab || e->text().contains(QLatin1Char('\t'))) {
    e->ignore();
    return;
  }
  if (Navigate(e)) {
    e->accept();
    return;
  }
  using K = QKeySequence;
  if (e->matches(K::SelectAll)) {
    selectAll();
  } else if (e->matches(K::Copy)) {
    copy();
  } else if (readOnly_) {
    e->ignore();
    return;
  } else if (e->matches(K::Cut)) {
    cut();
  } else if (e->matches(K::Paste)) {
    paste();
  } else if (e->matches(K::Undo)) {
    undo();
  } else if (IsRedo(e)) {
    redo();
  } else if (e->matches(K::DeleteStartOfWord)) {
    if (!HasSelection()) anchor_ = WordStartBefore(cursor_);
    DeleteSelection();
  } else if (e->matches(K::DeleteEndOfWord)) {
    if (!HasSelection()) anchor_ = WordEndAfter(cursor_);
    DeleteSelection();
  } else if (e->key() == Qt::Key_Backspace && !(e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
    if (HasSelection())
      DeleteSelection();
    else if (const int from = Snap(cursor_ - 1, false); cursor_ > 0)
      Replace(from, cursor_ - from, QString(), EditKind::DeleteBack);
  } else if (e->matches(K::Delete)) {
    if (HasSelection())
      DeleteSelection();
    else if (cursor_ < text_.size())
      Replace(cursor_, Snap(cursor_ + 1, true) - cursor_, QString(), EditKind::DeleteForward);
  } else {
    // Ctrl and Ctrl+Shift are commands whatever text the key carries; AltGr (Ctrl+Alt)
    // still types. Other text is typing and goes through the checks.
    const QString text = e->text();
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool command = mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier);
    if (command || text.isEmpty() || text.at(0).category() == QChar::Other_Control) {
      e->ignore();
      return;
    }
    // A character a message cannot store is refused with a beep; a key past the length
    // limit quietly.
    if (!Unstorable(text).empty())
      Beep();
    else
      InsertUserText(text, false, EditKind::Typing);
  }
  e->accept();
}

void TMemo::inputMethodEvent(QInputMethodEvent* e) {
  if (readOnly_) {
    e->ignore();
    return;
  }
  preedit_ = e->preeditString();
  // The committed text is checked like typing.
  if (const QString commit = e->commitString(); !commit.isEmpty()) {
    if (!Unstorable(commit).empty())
      Beep();
    else
      InsertUserText(commit, true);
  }
  viewport()->update();
  e->accept();
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
  const int line = LineOf(cursor_);
  switch (query) {
    case Qt::ImEnabled: return !readOnly_;
    case Qt::ImCursorRectangle: return CaretRect().translated(viewport()->pos()).toRect();
    case Qt::ImFont: return font();
    case Qt::ImSurroundingText: return LineText(line);
    case Qt::ImCursorPosition: return cursor_ - layout_.LineStart(line);
    case Qt::ImAnchorPosition:
      return std::clamp(anchor_ - layout_.LineStart(line), 0, layout_.LineEnd(line) - layout_.LineStart(line));
    case Qt::ImCurrentSelection: return SelectedText();
    case Qt::ImHints: return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImMaximumTextLength: return maxLength_ < 0 ? QVariant() : QVariant(maxLength_);
    default: return QAbstractScrollArea::inputMethodQuery(query);
  }
}

void TMemo::mousePressEvent(QMouseEvent* e) {
  const int at = PositionAt(e->position());
  if (e->button() == Qt::LeftButton) {
    pressPoint_ = e->position().toPoint();
    pressedInSelection_ = HasSelection() && at >= SelectionStart() && at < SelectionEnd() &&
                         !(e->modifiers() & Qt::ShiftModifier);
    if (!pressedInSelection_) {
      MoveCursor(at, e->modifiers() & Qt::ShiftModifier);
      selectingByMouse_ = true;
    }
  } else if (e->button() == Qt::MiddleButton && !readOnly_ && QApplication::clipboard()->supportsSelection()) {
    const QString text = QApplication::clipboard()->text(QClipboard::Selection);
    MoveCursor(at, false);
    if (!text.isEmpty() && Unstorable(text).empty()) InsertUserText(text, true);
  }
  e->accept();
}

void TMemo::mouseMoveEvent(QMouseEvent* e) {
  if (!(e->buttons() & Qt::LeftButton)) return;
  if (pressedInSelection_) {
    if ((e->position().toPoint() - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
      pressedInSelection_ = false;
      StartDrag();
    }
    return;
  }
  if (!selectingByMouse_) return;
  // Past the top or the bottom the view scrolls a line at a time.
  QScrollBar* bar = verticalScrollBar();
  if (e->position().y() < 0)
    bar->setValue(bar->value() - 1);
  else if (e->position().y() > viewport()->height())
    bar->setValue(bar->value() + 1);
  MoveCursor(PositionAt(e->position()), true);
}

void TMemo::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    if (pressedInSelection_) MoveCursor(PositionAt(e->position()), false);
    pressedInSelection_ = false;
    selectingByMouse_ = false;
  }
  e->accept();
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  SelectWordAt(PositionAt(e->position()));
  selectingByMouse_ = false;
  e->accept();
}

void TMemo::StartDrag() {
  const int start = SelectionStart();
  const int end = SelectionEnd();
  auto* mime = new QMimeData;
  mime->setText(SelectedText());
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  droppedOnSelf_ = false;
  dragging_ = true;
  const Qt::DropAction done = RunDrag(*drag, readOnly_ ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
  dragging_ = false;
  // Moved out of the box: the text goes from here, unless it was moved within the box.
  if (done == Qt::MoveAction && !droppedOnSelf_ && !readOnly_ && end <= text_.size()) {
    anchor_ = start;
    cursor_ = end;
    DeleteSelection();
  }
}

void TMemo::dragEnterEvent(QDragEnterEvent* e) { dragMoveEvent(e); }

void TMemo::dragMoveEvent(QDragMoveEvent* e) {
  if (readOnly_ || maxLength_ == 0 || !e->mimeData()->hasText()) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  dropCaret_ = PositionAt(e->position());
  viewport()->update();
}

void TMemo::dragLeaveEvent(QDragLeaveEvent* e) {
  dropCaret_ = -1;
  viewport()->update();
  e->accept();
}

void TMemo::dropEvent(QDropEvent* e) {
  dropCaret_ = -1;
  viewport()->update();
  const QMimeData* source = e->mimeData();
  if (readOnly_ || maxLength_ == 0 || !source->hasText()) {
    e->ignore();
    return;
  }
  const QString text = source->text();
  if (const auto refused = Unstorable(text); !refused.empty()) {
    // Refused: the drag's source keeps its text.
    e->ignore();
    ShowRefused(refused);
    return;
  }
  const int at = PositionAt(e->position());
  const bool fromHere = dragging_;
  if (fromHere && e->dropAction() == Qt::MoveAction) {
    // Moved within the box: one edit takes it out, another joined to it puts it in, so
    // one undo takes the whole move back.
    const int start = SelectionStart();
    const int end = SelectionEnd();
    droppedOnSelf_ = true;
    if (at >= start && at <= end) {
      e->accept();
      return;
    }
    const QString moved = SelectedText();
    DeleteSelection();
    MoveCursor(at > end ? at - (end - start) : at, false);
    if (InsertUserText(moved, true)) undo_.back().joined = true;
    anchor_ = cursor_ - static_cast<int>(moved.size());
    viewport()->update();
    e->accept();
    return;
  }
  MoveCursor(at, false);
  if (!InsertUserText(text, true)) {
    e->ignore();
    return;
  }
  // Text from elsewhere is copied, never moved: what the limit cut off stays at its source.
  if (!fromHere) e->setDropAction(Qt::CopyAction);
  e->accept();
}

void TMemo::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  const auto add = [&](const QString& caption, QKeySequence::StandardKey key, bool enabled, auto slot) {
    QAction* action = menu.addAction(caption, this, slot);
    action->setShortcut(key);
    action->setEnabled(enabled);
  };
  const bool editable = !readOnly_;
  add(tr("&Undo"), QKeySequence::Undo, editable && !undo_.empty(), &TMemo::undo);
  add(tr("&Redo"), QKeySequence::Redo, editable && !redo_.empty(), &TMemo::redo);
  menu.addSeparator();
  add(tr("Cu&t"), QKeySequence::Cut, editable && HasSelection(), &TMemo::cut);
  add(tr("&Copy"), QKeySequence::Copy, HasSelection(), &TMemo::copy);
  add(tr("&Paste"), QKeySequence::Paste, editable && QApplication::clipboard()->mimeData() &&
                                             QApplication::clipboard()->mimeData()->hasText(),
      &TMemo::paste);
  add(tr("Delete"), QKeySequence::Delete, editable && HasSelection(), &TMemo::DeleteSelection);
  menu.addSeparator();
  add(tr("Select All"), QKeySequence::SelectAll, !text_.isEmpty(), &TMemo::selectAll);
  menu.exec(e->globalPos());
}

}  // namespace velkast
