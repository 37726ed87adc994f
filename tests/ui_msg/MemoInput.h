#pragma once

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QString>
#include <utility>

#include "platform/qt/Beep.h"
#include "platform/qt/Drag.h"
#include "platform/qt/TMemo.h"

// Input into a text box as a user makes it: paste, drop, a key that carries a text.
namespace velkast::test {

inline void Paste(TMemo* memo, const QString& text) {
  QApplication::clipboard()->setText(text);
  memo->paste();
}

// A drop of text from another program; returns what the drop tells its source: the action
// taken, or Qt::IgnoreAction when the drop was refused. Shift asks for a move.
inline Qt::DropAction Drop(TMemo* memo, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMimeData mime;
  mime.setText(text);
  const QPointF at(5, 5);
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(at.toPoint(), actions, &mime, Qt::LeftButton, mods);
  QApplication::sendEvent(memo->viewport(), &enter);
  QDropEvent drop(at, actions, &mime, Qt::LeftButton, mods);
  QApplication::sendEvent(memo->viewport(), &drop);
  return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// Counts the beeps made while it lives, instead of sounding them.
class BeepCounter {
 public:
  BeepCounter() : previous_(SetBeepFunction([this] { ++count; })) {}
  ~BeepCounter() { SetBeepFunction(std::move(previous_)); }
  BeepCounter(const BeepCounter&) = delete;
  BeepCounter& operator=(const BeepCounter&) = delete;
  int count = 0;

 private:
  BeepFunction previous_;
};

// Plays the user's part in every drag started while it lives: the dragged text is
// dropped at a point of the target, with the action the drag proposes.
class DropAt {
 public:
  DropAt(QWidget* target, QPoint at)
      : previous_(SetDragFunction([this, target, at](QDrag& drag, Qt::DropActions supported, Qt::DropAction proposed) {
          ++drags;
          QDragEnterEvent enter(at, supported, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
          QApplication::sendEvent(target, &enter);
          QDropEvent drop(QPointF(at), supported, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
          drop.setDropAction(proposed);
          QApplication::sendEvent(target, &drop);
          return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
        })) {}
  ~DropAt() { SetDragFunction(std::move(previous_)); }
  DropAt(const DropAt&) = delete;
  DropAt& operator=(const DropAt&) = delete;
  int drags = 0;

 private:
  DragFunction previous_;
};

// A key press carrying a text, as a keyboard layout would produce it.
inline void TypeChar(QWidget* w, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
}

}  // namespace velkast::test
