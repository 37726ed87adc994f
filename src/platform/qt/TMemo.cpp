#include "platform/qt/TMemo.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/qt/Beep.h"
#include "platform/qt/Dialogs.h"
#include "platform/text/Cp1252.h"

namespace velkast {

namespace {

constexpr char16_t kParagraphSeparator = 0x2029;
constexpr char16_t kLineSeparator = 0x2028;

bool IsBreak(QChar c) {
  return c == u'\n' || c.unicode() == kParagraphSeparator || c.unicode() == kLineSeparator;
}

// Longer runs without a space wrap anywhere: the toolkit's search for a word boundary in
// a line-long run takes time that grows with the square of the run, minutes for a message
// of one long word.
constexpr qsizetype kLongestWordWrappedAtBoundary = 1000;

bool HasVeryLongWord(const QString& text) {
  qsizetype run = 0;
  for (QChar c : text) {
    run = c.isSpace() ? 0 : run + 1;
    if (run > kLongestWordWrappedAtBoundary) return true;
  }
  return false;
}

// Bytes in the selection of a cursor: its characters, each block separator counting 2.
int SelectedBytes(const QTextCursor& c) {
  if (!c.hasSelection()) return 0;
  const QTextDocument* doc = c.document();
  const int start = c.selectionStart();
  const int end = c.selectionEnd();
  const int breaks = doc->findBlock(end).blockNumber() - doc->findBlock(start).blockNumber();
  return end - start + breaks;
}

// Whether a character of user input (line breaks aside) can be stored. A NUL cannot: the
// text would end there when shown.
bool Storable(char32_t c) { return c != 0 && Cp1252Byte(c).has_value(); }

// The characters of `text` that a message cannot store, each once, in the order they
// first appear. Line breaks of every kind are stored as CR LF.
std::vector<char32_t> Unstorable(const QString& text) {
  std::vector<char32_t> found;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    char32_t code = c.unicode();
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
      code = QChar::surrogateToUcs4(c, text.at(++i));
    if (c == u'\r' || IsBreak(c) || Storable(code)) continue;
    if (std::find(found.begin(), found.end(), code) == found.end()) found.push_back(code);
  }
  return found;
}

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

}  // namespace

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (programChange_) return;
    WrapAnywhereFor(document()->toRawText());
    setBytes_.reset();
    emit Changed();
  });
}

void TMemo::WrapAnywhereFor(const QString& text) {
  if (wordWrapMode() != QTextOption::WrapAnywhere && HasVeryLongWord(text)) setWordWrapMode(QTextOption::WrapAnywhere);
}

void TMemo::SetMaxLength(int bytes) {
  maxLength_ = bytes;
  document()->clearUndoRedoStacks();
}

int TMemo::ByteLength() const {
  if (setBytes_) return static_cast<int>(setBytes_->size());
  const QTextDocument* doc = document();
  return doc->characterCount() - 1 + doc->blockCount() - 1;
}

std::string TMemo::Text() const {
  if (setBytes_) return *setBytes_;
  const QString raw = document()->toRawText();
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(raw.size()) + static_cast<std::size_t>(document()->blockCount()));
  for (QChar c : raw) {
    if (IsBreak(c)) {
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
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '\r' || b == '\n') {
      if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      shown += QChar(u'\n');
    } else {
      shown += QChar(static_cast<char16_t>(Cp1252Char(b)));
    }
  }
  ResetDocument(shown);
  setBytes_ = std::string(bytes);
}

void TMemo::Clear() {
  ResetDocument(QString());
  setBytes_.reset();
}

void TMemo::ResetDocument(const QString& shown) {
  programChange_ = true;
  // The wrap mode is chosen while the box is empty and before the new text is laid out:
  // a new mode lays out again the text the box holds, which may be one long word.
  clear();
  setWordWrapMode(HasVeryLongWord(shown) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
  setPlainText(shown);  // also forgets the undo history
  programChange_ = false;
}

int TMemo::Room() const {
  if (maxLength_ < 0) return -1;
  const int used = ByteLength() - SelectedBytes(textCursor());
  return std::max(0, maxLength_ - used);
}

bool TMemo::InsertUserText(const QString& text, bool cutToFit) {
  if (isReadOnly() || !Unstorable(text).empty()) return false;
  QString kept;
  kept.reserve(text.size());
  int bytes = 0;
  const int room = Room();
  bool full = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    QChar c = text.at(i);
    int cost = 1;
    if (c == u'\r' || IsBreak(c)) {
      if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
      c = QChar(u'\n');
      cost = 2;
    }
    if (room >= 0 && bytes + cost > room) {
      full = true;
      break;
    }
    kept += c;
    bytes += cost;
  }
  if (kept.isEmpty() || (full && !cutToFit)) return false;
  // Decided before the text is laid out; it stays so until the text is set anew, since an
  // undo may bring back what was deleted.
  WrapAnywhereFor(kept);
  QTextCursor cursor = textCursor();
  cursor.insertText(kept);
  setTextCursor(cursor);
  ensureCursorVisible();
  return true;
}

void TMemo::keyPressEvent(QKeyEvent* e) {
  // Every Enter belongs to the text box, as a line break (CR LF), also with Shift; taken
  // here so that it never reaches the window's default button, even when it does not fit
  // or the text is read-only.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (!isReadOnly()) InsertUserText(QStringLiteral("\n"), false);
    e->accept();
    return;
  }
  // Tab, with any modifier, only moves the focus and never inserts a tab.
  if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab || e->text().contains(QLatin1Char('\t'))) {
    e->ignore();
    return;
  }
  if (isReadOnly()) {
    QPlainTextEdit::keyPressEvent(e);
    return;
  }
  // Ctrl and Ctrl+Shift are commands (undo, copy, ...) whatever text the key carries;
  // AltGr (Ctrl+Alt) still types. Other text is typing and goes through the checks.
  const QString text = e->text();
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  const bool command = mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier);
  if (!command && !text.isEmpty() && text.at(0).category() != QChar::Other_Control) {
    // A character a message cannot store is refused with a beep; a key past the length
    // limit quietly.
    if (!Unstorable(text).empty())
      Beep();
    else
      InsertUserText(text, false);
    e->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(e);
}

void TMemo::inputMethodEvent(QInputMethodEvent* e) {
  const QString commit = e->commitString();
  if (commit.isEmpty() || isReadOnly()) {
    QPlainTextEdit::inputMethodEvent(e);
    return;
  }
  // The pre-edit part goes to the base class; the committed text is checked like typing.
  QInputMethodEvent rest(e->preeditString(), e->attributes());
  QPlainTextEdit::inputMethodEvent(&rest);
  if (!Unstorable(commit).empty())
    Beep();
  else
    InsertUserText(commit, true);
  e->accept();
}

bool TMemo::canInsertFromMimeData(const QMimeData* source) const {
  return maxLength_ != 0 && !isReadOnly() && source->hasText();
}

void TMemo::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly() || !source->hasText()) return;
  const QString text = source->text();
  if (const auto refused = Unstorable(text); !refused.empty()) {
    ShowRefused(refused);
    return;
  }
  if (canInsertFromMimeData(source)) InsertUserText(text, true);
}

void TMemo::dropEvent(QDropEvent* e) {
  const QMimeData* source = e->mimeData();
  if (!isReadOnly() && source->hasText()) {
    if (const auto refused = Unstorable(source->text()); !refused.empty()) {
      // Refused: the drop caret goes, and the drag's source keeps its text.
      QDragLeaveEvent leave;
      QPlainTextEdit::dragLeaveEvent(&leave);
      e->ignore();
      ShowRefused(refused);
      return;
    }
  }
  QPlainTextEdit::dropEvent(e);
  // Text from elsewhere is copied, never moved: what the limit cuts off stays at its source.
  // (A drag out of this text box has the viewport as its source and moves as usual.)
  const bool fromHere = e->source() == viewport() || e->source() == this;
  if (e->isAccepted() && !fromHere && e->dropAction() == Qt::MoveAction) e->setDropAction(Qt::CopyAction);
}

void TMemo::contextMenuEvent(QContextMenuEvent* e) {
  // The standard menu, without the submenu that inserts Unicode control characters
  // (none of them has a byte).
  QMenu* menu = createStandardContextMenu(e->pos());
  for (QAction* action : menu->actions())
    if (action->menu()) menu->removeAction(action);
  menu->exec(e->globalPos());
  delete menu;
}

}  // namespace velkast
