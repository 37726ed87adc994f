#include "cli/Usage.h"

namespace velkast::cli {
namespace {

constexpr const char* kExitStatus =
    "Exit status:\n"
    "  0  done\n"
    "  1  no message: the bitmap has no marker row (every bitmap that is not 24-bit),\n"
    "     or its stored length is not plausible\n"
    "  2  bad usage or unusable input: unknown option, missing argument, a file that\n"
    "     cannot be read or is not a BMP, a bitmap smaller than 10 x 4, a message too long\n"
    "     or holding what a message cannot store\n"
    "  3  the output cannot be written\n";

constexpr const char* kProgram =
    "Usage: velkast-cli COMMAND [OPTIONS] ARGUMENTS\n"
    "\n"
    "Hides a message in the two lowest bits of the pixels of a 24-bit BMP picture and\n"
    "reads it back.\n"
    "\n"
    "Commands:\n"
    "  probe [-j] FILE...                          describe bitmaps and their messages\n"
    "  hide COVER OUT [-b] [-t TEXT | -f MSGFILE]  hide a message in a copy of COVER\n"
    "  extract CARRIER [-b] [-o FILE]              write out the hidden message\n"
    "  capacity FILE                               the longest message FILE can hold\n"
    "\n"
    "A message is text, as in the desktop program: 'hide' takes UTF-8 and stores each\n"
    "character as one Windows-1252 byte, 'extract' writes the text back as UTF-8. A\n"
    "character that Windows-1252 lacks, a NUL, or input that is not UTF-8 is refused and\n"
    "nothing is written. With -b (--binary) both take and give bytes exactly as they are.\n"
    "A stored message is a multiple of 3 bytes long: up to two spaces are added to it,\n"
    "and 'extract' gives them back.\n"
    "\n"
    "The message is hidden, not encrypted. For secrecy, encrypt it first; gpg's armored\n"
    "output is plain text, and gpg ignores the padding when it decrypts:\n"
    "  gpg --symmetric --armor -o - letter.txt | velkast-cli hide photo.bmp secret.bmp\n"
    "  velkast-cli extract secret.bmp | gpg --decrypt > letter.txt\n"
    "\n"
    "'velkast-cli COMMAND --help' (-h) describes a command, 'velkast-cli --version' (-V)\n"
    "prints the version. '--' ends the options, so that a file name may start with '-'.\n"
    "\n";

constexpr const char* kProbe =
    "Usage: velkast-cli probe [-j] FILE...\n"
    "\n"
    "For each FILE: width, height, pixel format (device-dependent, 1-bit, 4-bit, 8-bit,\n"
    "15-bit, 16-bit, 24-bit, 32-bit, custom), whether it carries the marker row (only a\n"
    "24-bit bitmap can), the stored length and whether it is plausible (for a carrier\n"
    "only), and the capacity: the longest message that 'hide' accepts for its size.\n"
    "Nothing of the message itself is shown.\n"
    "\n"
    "  -j, --json  one JSON object per line with the keys file, width, height, format,\n"
    "              carrier, stored_length, plausible (both null without the marker) and\n"
    "              capacity; or file and error (and width and height, when the size was\n"
    "              read) for a file that cannot be probed. In file names and messages,\n"
    "              '\"' and '\\' are escaped, bytes below 0x20 are written as \\u00XX, and\n"
    "              each byte that is not valid UTF-8 as \\ufffd.\n"
    "\n"
    "A file that cannot be probed is also reported on standard error; the others are\n"
    "still probed.\n"
    "\n"
    "Exit status: 0 if every file was probed, otherwise 2 (3 if the output cannot be\n"
    "written).\n";

constexpr const char* kHide =
    "Usage: velkast-cli hide COVER OUT [-b] [-t TEXT | -f MSGFILE]\n"
    "\n"
    "Makes a 24-bit copy of the bitmap COVER (of any pixel format), writes the message\n"
    "into it and saves it as the 24-bit BMP file OUT. The message is TEXT, the content\n"
    "of MSGFILE, or standard input when neither is given or MSGFILE is '-'.\n"
    "\n"
    "The message is UTF-8 text. Each character is stored as its one Windows-1252 byte,\n"
    "as the desktop program stores what is typed in it; line breaks and every other\n"
    "character stay as they are. A message that holds a character Windows-1252 has no\n"
    "byte for, a NUL, or bytes that are not UTF-8 is refused with the first such\n"
    "character and its place, and nothing is written. With --binary the message is\n"
    "stored as the bytes given, exactly.\n"
    "\n"
    "A stored message is a multiple of 3 bytes long: up to two spaces are added to it.\n"
    "A message longer than the capacity of COVER (a byte for each character) is refused\n"
    "and nothing is written. OUT is written to a temporary file beside it and renamed\n"
    "into place once complete.\n"
    "\n"
    "  -t, --text TEXT     the message\n"
    "  -f, --file MSGFILE  read the message from MSGFILE ('-': standard input)\n"
    "  -b, --binary        store the bytes of the message as they are\n"
    "\n";

constexpr const char* kExtract =
    "Usage: velkast-cli extract CARRIER [-b] [-o FILE]\n"
    "\n"
    "Writes the message stored in the bitmap CARRIER, padding spaces included, to\n"
    "standard output or to FILE (written to a temporary file beside it and renamed into\n"
    "place once complete). Each stored byte is a Windows-1252 character and is written\n"
    "as UTF-8; with --binary the stored bytes are written exactly as they are.\n"
    "\n"
    "  -o, --output FILE  write the message to FILE\n"
    "  -b, --binary       write the stored bytes as they are\n"
    "\n";

constexpr const char* kCapacity =
    "Usage: velkast-cli capacity FILE\n"
    "\n"
    "Prints the longest message, in bytes, that 'hide' accepts for the bitmap FILE: as\n"
    "many characters of text, or bytes with --binary.\n"
    "\n";

}  // namespace

std::string UsageText(Command command) {
  switch (command) {
    case Command::Probe: return kProbe;
    case Command::Hide: return std::string(kHide) + kExitStatus;
    case Command::Extract: return std::string(kExtract) + kExitStatus;
    case Command::Capacity: return std::string(kCapacity) + kExitStatus;
    case Command::None: break;
  }
  return std::string(kProgram) + kExitStatus;
}

}  // namespace velkast::cli
