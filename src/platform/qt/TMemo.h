#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

class QDropEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMimeData;
class QTextCursor;

namespace velkast {

// A multi-line text box whose text is a message: 8-bit characters (Windows-1252, every
// byte value round-trips), line breaks as carriage return + line feed. Input holding a
// character a message cannot store (one Windows-1252 lacks, or NUL) is refused whole and
// never changed: a key or an input method's text with a beep, a paste or a drop with one
// information box that names the characters. Input past the length limit is refused or
// cut quietly.
class TMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TMemo(QWidget* parent = nullptr);

  // The most bytes the text may hold; input past it is refused or cut. 0 admits nothing;
  // a negative limit means none. Setting it forgets the undo history, so undo and redo
  // only bring back texts that were admitted under this limit.
  void SetMaxLength(int bytes);

  // The whole text as message bytes, each line break as CR LF. For a text set by SetText
  // and not changed since, exactly the bytes shown (lone CR or LF included).
  std::string Text() const;
  // Shows the bytes up to the first NUL; CR LF pairs show as line breaks, and so do a lone
  // CR or LF. Forgets the undo history.
  void SetText(std::string_view bytes);
  void Clear();
  // The length of Text() in bytes, a line break counting 2.
  int ByteLength() const;

 signals:
  // After every change of the text by the user (typing, deleting, pasting, cutting,
  // dropping, undo, redo); not for SetText or Clear.
  void Changed();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  void dropEvent(QDropEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  // Bytes that an insertion at the cursor may add (its selection being replaced);
  // negative when there is no limit.
  int Room() const;
  // Inserts user text at the cursor as one edit; returns false, changing nothing, when a
  // character cannot be stored or nothing fits. A text too long is cut at the limit, or
  // refused whole unless `cutToFit`.
  bool InsertUserText(const QString& text, bool cutToFit);
  void ResetDocument(const QString& shown);
  // Long lines wrap at word boundaries, except in a text with a word too long for that.
  void WrapAnywhereFor(const QString& text);

  int maxLength_ = -1;
  bool programChange_ = false;
  // The bytes given to SetText while the text is unchanged since.
  std::optional<std::string> setBytes_;
};

}  // namespace velkast
