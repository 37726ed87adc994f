#pragma once

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QString>

#include "platform/qt/TMemo.h"

// Input into a text box as a user makes it: paste, drop, a key that carries a text.
namespace velkast::test {

inline void Paste(TMemo* memo, const QString& text) {
  QApplication::clipboard()->setText(text);
  memo->paste();
}

inline void Drop(TMemo* memo, const QString& text) {
  QMimeData mime;
  mime.setText(text);
  const QPointF at(5, 5);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(memo->viewport(), &enter);
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(memo->viewport(), &drop);
}

// A key press carrying a text, as a keyboard layout would produce it.
inline void TypeChar(QWidget* w, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
}

}  // namespace velkast::test
