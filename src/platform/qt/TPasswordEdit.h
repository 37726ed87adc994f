#pragma once

#include <QWidget>
#include <cstddef>

#include "platform/qt/CaretBlink.h"
#include "platform/seal/Secret.h"

class QKeyEvent;

namespace velkast {

// A one-line field for a passphrase whose characters live only in secret memory: each key's
// text goes straight into a Secret as UTF-8 and the key event's own copy is overwritten,
// so the passphrase is never held by a QString, a clipboard or an input method. It shows
// one bullet a character, appends at the end and deletes from it (Backspace; Ctrl+Backspace
// and Ctrl+U empty it). Paste, copy, drag and the context menu do nothing; input methods
// are off. A screen reader hears its name and that it is a password field, never the
// characters. Return, Escape and Tab belong to the window.
class TPasswordEdit : public QWidget {
  Q_OBJECT
 public:
  explicit TPasswordEdit(QWidget* parent = nullptr);
  ~TPasswordEdit() override;

  // The passphrase as UTF-8; a NUL byte follows its last byte.
  const Secret& Passphrase() const { return secret_; }
  // Hands the passphrase over and leaves the field empty.
  Secret TakePassphrase();
  bool IsEmpty() const { return secret_.Size() == 0; }
  int CharacterCount() const { return characters_; }
  // Whether both fields hold the same bytes, compared in constant time.
  bool Matches(const TPasswordEdit& other) const;
  // Clears the memory that held the passphrase.
  void Clear();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // After every change of the passphrase by the user.
  void Changed();

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 private:
  // Appends the characters of `text`, refused whole (with a beep) when one is a control
  // character or they do not fit.
  void Append(const QString& text);
  void DeleteLast();
  void Empty();
  void Announce();

  Secret secret_;
  int characters_ = 0;
  CaretBlink caret_{this};
};

}  // namespace velkast
