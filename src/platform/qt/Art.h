#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace velkast {

// The program's pictures, from the resources under ":/art/". Each 16 x 16 picture has a
// 32 x 32 one drawn for screens of twice the pixels, "<name>@2x".
// The program icon at 16, 22, 24, 32, 48, 64, 128 and 256 pixels (window, About box,
// desktop).
QIcon ProgramIconImage();
// A 16 x 16 picture by name: the button glyphs "open", "extract", "hide", "save", "help",
// "close", "ok", "cancel", "savetext", the padlock "padlock", and the cue hands
// "hand-up", "hand-down", "hand-left", "hand-right". A glyph's greyed look is
// "<name>-disabled". On a screen of more than one pixel per pixel of the layout, the 2x
// picture with that device pixel ratio. An unknown name gives a null pixmap. On a dark
// palette the pictures' outlines are in the palette's text colour.
QPixmap Picture(const QString& name);
// A button icon: the glyph for QIcon::Normal and its greyed look for QIcon::Disabled,
// each at both sizes.
QIcon ButtonGlyph(const QString& name);

}  // namespace velkast
