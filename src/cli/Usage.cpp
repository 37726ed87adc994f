#include "cli/Usage.h"

#include <initializer_list>

#include "cli/ExitCodes.h"

namespace velkast::cli {
namespace {

// The exit statuses, one entry each; a command's help lists those it can return.
constexpr const char* kStatusText[] = {
    "  0  done\n",
    "  1  no message: the picture has no marker row (no bitmap but a 24-bit one has\n"
    "     it), or its stored length is not plausible\n",
    "  2  bad usage or unusable input: an unknown option, a missing argument, a file\n"
    "     that cannot be read or is neither a BMP nor a PNG picture, a damaged PNG, a\n"
    "     picture smaller than 10 x 4, a message too long or holding what a message\n"
    "     cannot store\n",
    "  3  the output cannot be written\n",
};

std::string ExitStatus(std::initializer_list<ExitCode> codes) {
  std::string text = "Exit status:\n";
  for (const ExitCode code : codes) text += kStatusText[code];
  return text;
}

constexpr const char* kProgram =
    "Usage: velkast-cli COMMAND [OPTIONS] ARGUMENTS\n"
    "\n"
    "Hides a message in the two lowest bits of the pixels of a 24-bit copy of a\n"
    "picture and reads it back.\n"
    "\n"
    "Reads BMP pictures of any colour depth and PNG pictures of every kind, the kind\n"
    "told by the file's first bytes. Writes carriers as 24-bit BMP, or as 8-bit RGB\n"
    "PNG for an OUT ending in .png. (The desktop program opens and saves BMP only, as\n"
    "the Windows program it re-creates did; a PNG carrier converted losslessly to\n"
    "24-bit BMP opens there with its message.)\n"
    "\n"
    "Commands:\n"
    "  probe [-j] [-r] FILE...            describe pictures and their messages\n"
    "  hide COVER OUT [-b] [-t TEXT | -f MSGFILE]\n"
    "                                     hide a message in a copy of COVER\n"
    "  extract CARRIER [-b] [-o FILE]     write out the hidden message\n"
    "  capacity FILE                      the longest message FILE can hold\n"
    "\n"
    "A message is text, as in the desktop program: 'hide' takes UTF-8 and stores each\n"
    "character as one Windows-1252 byte, 'extract' writes the text back as UTF-8. A\n"
    "character that Windows-1252 lacks, a NUL, or input that is not UTF-8 is refused\n"
    "and nothing is written. With -b (--binary) both take and give bytes exactly as\n"
    "they are. A stored message is a multiple of 3 bytes long: up to two spaces are\n"
    "added to it, and 'extract' gives them back.\n"
    "\n"
    "The message is hidden, not encrypted. For secrecy, encrypt it first; gpg's\n"
    "armored output is plain text, and gpg ignores the padding when it decrypts:\n"
    "  gpg --symmetric --armor -o - letter.txt |\n"
    "    velkast-cli hide photo.bmp secret.bmp\n"
    "  velkast-cli extract secret.bmp | gpg --decrypt > decrypted.txt\n"
    "\n"
    "'velkast-cli COMMAND --help' (-h) describes a command, 'velkast-cli --version'\n"
    "(-V) prints the version. '--' ends the options, so that a file name may start\n"
    "with '-'.\n"
    "\n";

constexpr const char* kProbe =
    "Usage: velkast-cli probe [-j] [-r] FILE...\n"
    "\n"
    "For each FILE (BMP or PNG): width, height, pixel format (device-dependent,\n"
    "1-bit, 4-bit, 8-bit, 15-bit, 16-bit, 24-bit, 32-bit, custom; png for a PNG, with\n"
    "its colour type and bit depth), whether it carries the marker row (only a 24-bit\n"
    "bitmap or a PNG can), the stored length and whether it is plausible (for a\n"
    "carrier only), and the capacity: the longest message that 'hide' accepts for its\n"
    "size.\n"
    "Nothing of the message itself is shown, and of a BMP file only its headers and,\n"
    "for a 24-bit one, the marker row and the length header are read (a PNG file is\n"
    "decoded whole).\n"
    "\n"
    "  -j, --json       one JSON object per line with the keys file, width, height,\n"
    "                   format, carrier, stored_length, plausible (both null\n"
    "                   without the marker) and capacity, for a PNG also colour_type\n"
    "                   (greyscale, truecolour, indexed-colour, greyscale with\n"
    "                   alpha, truecolour with alpha) and bit_depth after format; or\n"
    "                   file and error (and width and height, once the headers were\n"
    "                   read) for a file that cannot be probed. In file names and\n"
    "                   messages, '\"' and '\\' are escaped, bytes below 0x20 are\n"
    "                   written as \\u00XX, and each byte that is not valid UTF-8 as\n"
    "                   \\ufffd.\n"
    "  -r, --recursive  a FILE that is a folder stands for every .bmp and .png file\n"
    "                   (in any letter case) in it and its subfolders, each folder's\n"
    "                   entries sorted by name and a subfolder's files in its place.\n"
    "                   Links to folders are not followed, and only regular files\n"
    "                   are read.\n"
    "\n"
    "A file or folder that cannot be read is reported on standard error, one line\n"
    "each; the others are still probed. Which pictures carry a message:\n"
    "  velkast-cli probe -r --json ~/Pictures | jq 'select(.carrier)'\n"
    "\n"
    "Exit status:\n"
    "  0  every file was probed\n"
    "  2  bad usage, or a file or folder that cannot be read or probed\n"
    "  3  the output cannot be written\n";

constexpr const char* kHide =
    "Usage: velkast-cli hide COVER OUT [-b] [-t TEXT | -f MSGFILE]\n"
    "\n"
    "Makes a 24-bit copy of the picture COVER (a BMP of any pixel format, or a PNG),\n"
    "writes the message into it and saves it as OUT: an 8-bit RGB PNG when OUT ends\n"
    "in .png (any letter case), a 24-bit BMP file otherwise. The message is TEXT, the\n"
    "content of MSGFILE, or standard input when neither is given or MSGFILE is '-'.\n"
    "\n"
    "The message is UTF-8 text. Each character is stored as its one Windows-1252\n"
    "byte, as the desktop program stores what is typed in it; line breaks and every\n"
    "other character stay as they are. A message that holds a character Windows-1252\n"
    "has no byte for, a NUL, or bytes that are not UTF-8 is refused with the first\n"
    "such character and its place, and nothing is written. With --binary the message\n"
    "is stored as the bytes given, exactly.\n"
    "\n"
    "A stored message is a multiple of 3 bytes long: up to two spaces are added to\n"
    "it. A message longer than the capacity of COVER (a byte for each character) is\n"
    "refused and nothing is written. OUT is written to a temporary file beside it and\n"
    "renamed into place once complete.\n"
    "\n"
    "  -t, --text TEXT     the message\n"
    "  -f, --file MSGFILE  read the message from MSGFILE ('-': standard input)\n"
    "  -b, --binary        store the bytes of the message as they are\n"
    "\n";

constexpr const char* kExtract =
    "Usage: velkast-cli extract CARRIER [-b] [-o FILE]\n"
    "\n"
    "Writes the message stored in the picture CARRIER (BMP or PNG), padding spaces\n"
    "included, to standard output or to FILE (written to a temporary file beside it\n"
    "and renamed into place once complete). Each stored byte is a Windows-1252\n"
    "character and is written as UTF-8; with --binary the stored bytes are written\n"
    "exactly as they are.\n"
    "\n"
    "  -o, --output FILE  write the message to FILE\n"
    "  -b, --binary       write the stored bytes as they are\n"
    "\n";

constexpr const char* kCapacity =
    "Usage: velkast-cli capacity FILE\n"
    "\n"
    "Prints the longest message, in bytes, that 'hide' accepts for the picture FILE:\n"
    "as many characters of text, or bytes with --binary.\n"
    "\n";

}  // namespace

std::string UsageText(Command command) {
  switch (command) {
    case Command::Probe: return kProbe;
    case Command::Hide: return kHide + ExitStatus({kExitOk, kExitUsage, kExitWrite});
    case Command::Extract: return kExtract + ExitStatus({kExitOk, kExitNoMessage, kExitUsage, kExitWrite});
    case Command::Capacity: return kCapacity + ExitStatus({kExitOk, kExitUsage, kExitWrite});
    case Command::None: break;
  }
  return kProgram + ExitStatus({kExitOk, kExitNoMessage, kExitUsage, kExitWrite});
}

}  // namespace velkast::cli
