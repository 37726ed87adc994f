#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace velkast {

// The program's pictures, from the resources under ":/art/".
// The program icon at 16, 32, 48, 64, 128 and 256 pixels (window, About box, desktop).
QIcon ProgramIconImage();
// A 16 x 16 picture by name: the button glyphs "open", "extract", "hide", "save", "help",
// "close", "ok", "cancel", "savetext", the padlock "padlock", and the cue hands
// "hand-up", "hand-down", "hand-left", "hand-right". A glyph's greyed look is
// "<name>-disabled". An unknown name gives a null pixmap.
QPixmap Picture(const QString& name);
// A button icon: the glyph for QIcon::Normal and its greyed look for QIcon::Disabled.
QIcon ButtonGlyph(const QString& name);

}  // namespace velkast
