#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace velkast {

// The program's pictures, from the resources under ":/art/".
QIcon ProgramIconImage();
// A 16 x 16 picture by name: "open", "extract", "hide", "save" (button glyphs; the greyed
// look comes from QIcon's disabled mode built in ButtonGlyph), "help", "close", "ok",
// "cancel", "savetext", and the hands "hand-up", "hand-down", "hand-left", "hand-right".
QPixmap Picture(const QString& name);
// A button icon with its normal and greyed (disabled) looks.
QIcon ButtonGlyph(const QString& name);

}  // namespace velkast
