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
    "  3  the output cannot be written\n";

constexpr const char* kProgram =
    "Usage: velkast-cli COMMAND [OPTIONS] ARGUMENTS\n"
    "\n"
    "Hides a message in the two lowest bits of the pixels of a 24-bit BMP picture and\n"
    "reads it back.\n"
    "\n"
    "Commands:\n"
    "  probe [--json] FILE...                         describe bitmaps and their messages\n"
    "  hide COVER OUT [--text TEXT | --file MSGFILE]  hide a message in a copy of COVER\n"
    "  extract CARRIER [--output FILE]                write out the hidden message\n"
    "  capacity FILE                                  the longest message FILE can hold\n"
    "\n"
    "'velkast-cli COMMAND --help' describes a command. '--' ends the options, so that\n"
    "a file name may start with '-'.\n"
    "\n";

constexpr const char* kProbe =
    "Usage: velkast-cli probe [--json] FILE...\n"
    "\n"
    "For each FILE: width, height, pixel format (device-dependent, 1-bit, 4-bit, 8-bit,\n"
    "15-bit, 16-bit, 24-bit, 32-bit, custom), whether it carries the marker row (only a\n"
    "24-bit bitmap can), the stored length and whether it is plausible (for a carrier\n"
    "only), and the capacity: the longest message that 'hide' accepts for its size.\n"
    "\n"
    "  --json  one JSON object per line with the keys file, width, height, format,\n"
    "          carrier, stored_length, plausible (both null without the marker) and\n"
    "          capacity; or file and error for a file that cannot be probed. In file\n"
    "          names and messages, '\"' and '\\' are escaped, bytes below 0x20 are written\n"
    "          as \\u00XX, and each byte that is not valid UTF-8 as \\ufffd.\n"
    "\n"
    "A file that cannot be probed is also reported on standard error; the others are\n"
    "still probed.\n"
    "\n"
    "Exit status: 0 if every file was probed, otherwise 2 (3 if the output cannot be\n"
    "written).\n";

constexpr const char* kHide =
    "Usage: velkast-cli hide COVER OUT [--text TEXT | --file MSGFILE]\n"
    "\n"
    "Makes a 24-bit copy of the bitmap COVER (of any pixel format), writes the message\n"
    "into it and saves it as the 24-bit BMP file OUT. The message is the bytes of TEXT,\n"
    "of MSGFILE, or of standard input when neither is given, exactly as they are; it is\n"
    "padded with up to two spaces to a multiple of 3 bytes. A message longer than the\n"
    "capacity of COVER is refused and nothing is written. OUT is written to a temporary\n"
    "file beside it and renamed into place once complete.\n"
    "\n"
    "  --text TEXT     the message\n"
    "  --file MSGFILE  read the message from MSGFILE\n"
    "\n";

constexpr const char* kExtract =
    "Usage: velkast-cli extract CARRIER [--output FILE]\n"
    "\n"
    "Writes exactly the bytes stored in the bitmap CARRIER, padding included, to\n"
    "standard output or to FILE (written to a temporary file beside it and renamed into\n"
    "place once complete).\n"
    "\n"
    "  --output FILE  write the message to FILE\n"
    "\n";

constexpr const char* kCapacity =
    "Usage: velkast-cli capacity FILE\n"
    "\n"
    "Prints the longest message, in bytes, that 'hide' accepts for the bitmap FILE.\n"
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
