#include "app/VelkastHelp.h"

namespace velkast {

THelpForm* HelpForm = nullptr;

namespace {

// Short lines, each ending in a line break and short enough to fit the text box without
// wrapping; an empty line between paragraphs.
constexpr const char* kHelpText = R"(
   Velkast is a simple hidden-message utility: it hides a
text message inside a bitmap image. Nobody who
views the bitmap, or even prints it, can notice the
message, and only someone who has Velkast can
extract it.

   To hide a message, Velkast converts the bitmap to
24-bit colour, even when the opened bitmap has far
fewer colours (monochrome, 4-bit, 8-bit or 16-bit). This
can enlarge the file drastically. A 24-bit file keeps its
size; with a 32-bit file some colour clarity may be lost.

   JPEG encoding destroys the hidden message. JPEG
compression does not give back an exact copy of the
bitmap, only one good enough for the screen, while
Velkast needs every pixel colour exactly. 24-bit bitmaps
are large to send by e-mail, but that size is the price of
using Velkast.

   The size of the bitmap sets the maximum size of the
message, so choose your carrier bitmaps with that in
mind.

TO BURY A MESSAGE

1)  Click "Open a New Bitmap" and find the file. Its
    image is shown in the left-hand picture area of the
    main window, enlarged or shrunk to fill it.

2)  If the file does not already carry a message, click
    "Hide New Message".

3)  Type your message in the text window and choose
    "OK".

4)  The image that carries the message is shown in the
    right-hand picture area, likewise scaled; its real size
    and number of pixels are those of the opened
    bitmap. To go on, click "Save Bitmap"; otherwise
    hide another message, or open a new bitmap to
    carry one.

5)  If the bitmap already carries a message, you can
    read it in a text window and save it before a new one
    overwrites it. To overwrite it, click
    "Hide New Message" and follow steps 3 and 4.

TO EXTRACT A HIDDEN MESSAGE

1)  Click "Open a New Bitmap".

2)  If the bitmap carries a message, you get it in a text
    window, with the option of saving it to disk. If not,
    your only option is to create a new one.

   The bitmap carries the message inside the colour
values of its pixels. The message survives the bitmap
being opened and viewed by any program that shows
bitmaps, but it is lost for good once the bitmap is edited
in any way.

   Keep the bitmap that carries your message exactly as
Velkast saved it, and send it as it is.

   Velkast Version 1.0
)";

}  // namespace

QString HelpText() { return QString::fromUtf8(kHelpText); }

THelpForm::THelpForm(QWidget* parent)
    : TTextWindow(parent, {"HelpForm", "Velkast Help", "HelpPanel", "HelpMemo1", "OKButton2", "Instructions"},
                  HelpText()),
      HelpPanel(panel_),
      OKButton2(ok_),
      HelpMemo1(memo_) {
  // The text can be scrolled, selected and copied, never changed.
  HelpMemo1->setReadOnly(true);
  HelpMemo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

}  // namespace velkast
