#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QString>

namespace velkast {

// The controls the window layouts are built from, each named and placed in its parent.

// A glyph button: the 16 x 16 glyph of that name (ButtonGlyph) beside the caption. Return
// presses it while it has the focus, as the space bar does.
QPushButton* MakeBitBtn(QWidget* parent, const char* name, const char* glyph, const QString& caption,
                        const QRect& place);
// A raised strip without a caption.
QFrame* MakePanel(QWidget* parent, const char* name, const QRect& place);
// A label of the given text.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place);

}  // namespace velkast
