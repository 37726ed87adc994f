#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QPoint>
#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/CaretBlink.h"
#include "platform/qt/TextLayout.h"

class QDropEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMimeData;

namespace velkast {

// A multi-line text box whose text is a message: 8-bit characters (Windows-1252, every
// byte value round-trips), line breaks as carriage return + line feed. Input holding a
// character a message cannot store (one Windows-1252 lacks, or NUL) is refused whole and
// never changed: a key or an input method's text with a beep, a paste or a drop with one
// information box that names the characters. Input past the length limit is refused or
// cut quietly.
//
// Long lines wrap at the right edge (TextLayout lays them out, again only around an edit),
// and the box paints only the lines in view. So a key answers at once also in a paragraph
// of the longest message.
//
// A text box for a sealed message holds UTF-8 instead (TEncoding::Utf8): any character
// but NUL, each counted by its UTF-8 bytes.
class TMemo : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TMemo(QWidget* parent = nullptr);
  ~TMemo() override;

  enum class TEncoding { Cp1252, Utf8 };
  // How the text is stored, and what a character costs against the limit. Setting it keeps
  // the text, which the caller has made sure the new encoding can store, and forgets the
  // undo history.
  void SetEncoding(TEncoding encoding);
  TEncoding Encoding() const { return encoding_; }
  // A secret text (a message to seal, or one opened) is never offered to other programs
  // as the selection that a middle click pastes; made secret, the box takes back what it
  // offered. Copying and dragging, which the user asks for, still work.
  void SetSecret(bool secret);
  bool IsSecret() const { return secret_; }
  // The characters of `text` the text box could not store, each once, in order.
  std::vector<char32_t> Unstorable(const QString& text) const;

  // The most bytes the text may hold; input past it is refused or cut. 0 admits nothing;
  // a negative limit means none. Setting it forgets the undo history, so undo and redo
  // only bring back texts that were admitted under this limit.
  void SetMaxLength(int bytes);

  // The whole text as message bytes, each line break as CR LF. For a text set by SetText
  // and not changed since, exactly the bytes shown (lone CR or LF included).
  std::string Text() const;
  // Shows the bytes up to the first NUL; CR LF pairs show as line breaks, and so do a lone
  // CR or LF. Forgets the undo history. In UTF-8 the bytes must be well-formed UTF-8.
  void SetText(std::string_view bytes);
  void Clear();
  // The length of Text() in bytes, a line break counting 2.
  int ByteLength() const;

  // The text as shown, each line break a line feed.
  const QString& toPlainText() const { return text_; }
  // Read-only: the text can be scrolled, selected and copied, not changed.
  bool isReadOnly() const { return readOnly_; }
  void setReadOnly(bool readOnly);
  // The screen lines the text is laid out in.
  int LineCount() const { return layout_.LineCount(); }
  // The text of screen line i, without its line break.
  QString LineText(int i) const;
  // The cursor and the selection, which runs from the anchor to the cursor; positions
  // count characters of toPlainText().
  int CursorPosition() const { return cursor_; }
  void SetCursorPosition(int position, bool keepAnchor = false);
  QString SelectedText() const;

  QSize sizeHint() const override;

 public slots:
  void selectAll();
  void copy();
  void cut();
  void paste();
  void undo();
  void redo();

 signals:
  // After every change of the text by the user (typing, deleting, pasting, cutting,
  // dropping, undo, redo); not for SetText or Clear.
  void Changed();

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  friend class TMemoAccessible;
  enum class EditKind { Other, Typing, DeleteBack, DeleteForward };
  struct Edit {
    int position;
    QString removed;
    QString inserted;
    EditKind kind;
    bool joined = false;  // taken back and done again with the edit before it, as one step
  };

  // Bytes that an insertion at the cursor may add (its selection being replaced);
  // negative when there is no limit.
  int Room() const;
  // Inserts user text at the cursor as one edit; returns false, changing nothing, when a
  // character cannot be stored or nothing fits. A text too long is cut at the limit, or
  // refused whole unless `cutToFit`.
  bool InsertUserText(const QString& text, bool cutToFit, EditKind kind = EditKind::Other);
  // The one way the user changes the text: replaces `count` characters at `position`,
  // puts the cursor after the new ones, keeps the undo history and tells the change.
  void Replace(int position, int count, const QString& text, EditKind kind);
  // Replaces without history or change signal; lays out the lines it touches.
  void Splice(int position, int count, const QString& text);
  void ResetText(const QString& shown);
  // Drops edits, or the whole undo history, overwriting the text they hold first: it may
  // be part of a message to seal or of one opened.
  static void Forget(std::vector<Edit>& edits);
  void ForgetHistory();
  // Takes back the last step of `from` (undo) or does it again (redo), onto `to`: an edit
  // and those joined to it. Undo selects the text it brings back.
  void Step(std::vector<Edit>& from, std::vector<Edit>& to, bool back);
  void DeleteSelection();
  int Length() const { return static_cast<int>(text_.size()); }
  bool HasSelection() const { return cursor_ != anchor_; }
  int SelectionStart() const { return std::min(cursor_, anchor_); }
  int SelectionEnd() const { return std::max(cursor_, anchor_); }

  // The bytes beyond one a character that `text` holds takes in the encoding.
  int WideBytes(QStringView text) const;
  // A position moved off the middle of a surrogate pair, forward or back.
  int Snap(int position, bool forward) const;

  // Layout: the lines come from layout_; these place them in the viewport.
  void MeasureFont();
  double WrapWidth() const;
  void LayoutAll();
  int LineOf(int position) const;  // the line it shows on: for the cursor, the line above at a wrap
  double XOf(int line, int position) const;  // viewport coordinates
  int PositionAt(QPointF point) const;       // viewport coordinates
  QRectF CaretRect() const;  // viewport coordinates
  int VisibleLines() const;
  void UpdateScrollBar();
  void EnsureCursorVisible();

  void MoveCursor(int position, bool keepAnchor, bool atLineEnd = false);
  // Where a key moves the cursor.
  struct CursorTarget {
    int to;
    bool atLineEnd = false;
    double goalX = -1;  // kept for the next move up or down
  };
  bool Navigate(QKeyEvent* e);
  CursorTarget Vertical(int lines) const;  // that many screen lines down, keeping the goal x
  int WordStartBefore(int position) const;
  int WordEndAfter(int position) const;
  void SelectWordAt(int position);
  void CursorChanged();
  void StartDrag();

  QString text_;
  int breaks_ = 0;  // line feeds in text_
  TextLayout layout_{text_};
  int wide_ = 0;    // in UTF-8, the bytes text_'s characters take beyond one each
  TEncoding encoding_ = TEncoding::Cp1252;
  int cursor_ = 0;
  int anchor_ = 0;
  bool atLineEnd_ = false;  // a cursor at a wrap shows at the end of the line above
  double goalX_ = -1;       // kept while moving up and down
  bool readOnly_ = false;
  bool secret_ = false;
  int maxLength_ = -1;
  // The bytes given to SetText while the text is unchanged since.
  std::optional<std::string> setBytes_;

  std::vector<Edit> undo_;
  std::vector<Edit> redo_;
  bool mergeTyping_ = false;

  double lineHeight_ = 1;
  double ascent_ = 0;
  double space_ = 1;
  QFont drawFont_;

  QString preedit_;
  CaretBlink caret_{this};
  int dropCaret_ = -1;
  bool pressedInSelection_ = false;
  bool selectingByMouse_ = false;
  bool dragging_ = false;  // a drag of this box's selection is under way
  bool droppedOnSelf_ = false;
  QPoint pressPoint_;
};

}  // namespace velkast
