#include "cli/Usage.h"

#include <initializer_list>

#include "cli/ExitCodes.h"

namespace velkast::cli {
namespace {

// The exit statuses, one entry each; a command's help lists those it can return.
constexpr const char* kStatusText[] = {
    "  0  done\n",
    "  1  this picture carries no message: it has no marker row (no bitmap but a\n"
    "     24-bit one has it), or its stored length is not plausible; or no sealed\n"
    "     message where one is asked for (extract --sealed, unseal)\n",
    "  2  bad usage or unusable input: an unknown option, a missing argument, a file\n"
    "     that cannot be read or is neither a BMP nor a PNG picture, a damaged PNG, a\n"
    "     picture smaller than 10 x 4, a message too long or holding what a message\n"
    "     cannot store; a passphrase that is empty, not UTF-8 or cannot be read, two\n"
    "     that differ, no terminal to ask on; a sealed block that is cut short, not\n"
    "     base64, not of this kind or asks for more than the limits allow; a damaged\n"
    "     attached file, a stored name that -O cannot use\n",
    "  3  the output cannot be written (for -O: a file of that name exists)\n",
    "  4  the passphrase does not open the sealed message, or the message was altered\n",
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
    "  hide COVER OUT [-b] [-s] [-t TEXT | -f MSGFILE | -a FILE]\n"
    "                                     hide a message in a copy of COVER\n"
    "  extract CARRIER [-b] [-s] [-o FILE | -O [--force]]\n"
    "                                     write out the hidden message\n"
    "  unseal [FILE] [-o OUT]             open a sealed message kept as text\n"
    "  capacity [-s] [-a NAME] FILE       the longest message FILE can hold\n"
    "\n"
    "A message is text, as in the desktop program: 'hide' takes UTF-8 and stores each\n"
    "character as one Windows-1252 byte, 'extract' writes the text back as UTF-8. A\n"
    "character that Windows-1252 lacks, a NUL, or input that is not UTF-8 is refused\n"
    "and nothing is written. With -b (--binary) both take and give bytes exactly as\n"
    "they are. A stored message is a multiple of 3 bytes long: up to two spaces are\n"
    "added to it, and 'extract' gives them back.\n"
    "\n"
    "'hide --attach FILE' (-a) hides a file with its name and exact size instead,\n"
    "and 'extract' gives back exactly its bytes ('-O': under its name).\n"
    "\n"
    "A message is hidden, not encrypted, unless 'hide --seal' (-s) seals it with a\n"
    "passphrase: it is then stored as a block of ASCII text, which every reader of\n"
    "the carrier shows as it is and only the passphrase opens. 'extract' opens it,\n"
    "and 'unseal' opens a block kept as text (saved by the desktop program's Hidden\n"
    "Message window, or pasted into a mail). The passphrase is asked on the terminal\n"
    "without echo, or read from --passphrase-file FILE or --passphrase-fd N; never\n"
    "from an argument or the environment. Sealing keeps what the message says\n"
    "secret, not that there is a message, nor roughly how long it is.\n"
    "\n"
    "For a public key, encrypt with gpg first; its armored output is plain text, and\n"
    "gpg ignores the padding when it decrypts:\n"
    "  gpg --encrypt --armor -r alice -o - letter.txt |\n"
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
    "size. For a carrier whose length is plausible, 'sealed' tells whether its\n"
    "message is a sealed one (see 'velkast-cli unseal --help'); no passphrase is\n"
    "asked for. For a message that is a file hidden with 'hide --attach', 'attached'\n"
    "tells its stored name and size, or that it is damaged (of a sealed one only\n"
    "opening tells).\n"
    "Nothing of the message itself is shown, and of a BMP file only its headers and,\n"
    "for a 24-bit one, the marker row, the length header and the payload rows of the\n"
    "message's first 42 bytes are read (of a PNG file the rows down to them, of an\n"
    "interlaced one every row); of an attached file the whole message is read.\n"
    "\n"
    "  -j, --json       one JSON object per line with the keys file, width, height,\n"
    "                   format, carrier, stored_length, plausible (both null\n"
    "                   without the marker), sealed (null without a plausible\n"
    "                   length), capacity and attached ({\"name\": ..., \"size\":\n"
    "                   ...}, or {\"damaged\": REASON}; null for any other\n"
    "                   message or none), for a PNG also colour_type\n"
    "                   (greyscale, truecolour, indexed-colour, greyscale with\n"
    "                   alpha, truecolour with alpha) and bit_depth after format; or\n"
    "                   file and error (and width and height, once the headers were\n"
    "                   read) for a file that cannot be probed. In file names and\n"
    "                   messages, '\"' and '\\' are escaped, bytes below 0x20 are\n"
    "                   written as \\u00XX, and each byte that is not valid UTF-8 as\n"
    "                   \\ufffd.\n"
    "  -r, --recursive  a FILE that is a folder stands for every .bmp and .png file\n"
    "                   (in any letter case) in it and its subfolders, each folder's\n"
    "                   entries sorted by name in the locale's collation order\n"
    "                   (LC_COLLATE, as ls sorts them) and a subfolder's files in\n"
    "                   its place. Links to folders are not followed, and only\n"
    "                   regular files are read.\n"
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
    "Usage: velkast-cli hide COVER OUT [-b] [-s] [-t TEXT | -f MSGFILE | -a FILE]\n"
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
    "refused and nothing is written. OUT is never left half written: a new or\n"
    "regular file is written beside it and renamed into place once complete (one\n"
    "that cannot be replaced so is written in place, its start kept invalid until\n"
    "the rest is written); a device or FIFO is written as it is.\n"
    "\n"
    "With --seal the message, its UTF-8 text (any character) or with --binary its\n"
    "bytes, is sealed with a passphrase and stored as a block of text that only the\n"
    "passphrase opens ('velkast-cli unseal --help' tells its layout). The passphrase\n"
    "is asked twice on the terminal (/dev/tty, even when the message comes from\n"
    "standard input), without echo, unless a passphrase option gives it; an empty\n"
    "one is refused. The key derivation takes about a second and 256 MiB of memory.\n"
    "The block takes room: 'capacity --seal COVER' tells the longest message that\n"
    "still fits, and a longer one is refused before the passphrase is asked for.\n"
    "\n"
    "With --attach the message is FILE itself, kept with its name and exact size:\n"
    "'VKF1', the length of the name (2 bytes, lowest first, 1 to 255), FILE's base\n"
    "name in UTF-8, its size (4 bytes, lowest first), its bytes, and the CRC-32 of\n"
    "all of these (4 bytes, lowest first). So a file takes 14 bytes more than its\n"
    "size and its name's length: 'capacity --attach FILE COVER' tells the largest\n"
    "that fits. A larger one is refused, naming both sizes, and nothing is written;\n"
    "so is a name that is not UTF-8 or holds a control character. With --seal\n"
    "the whole of it is sealed, so its name and size are secret too.\n"
    "\n"
    "  -t, --text TEXT          the message\n"
    "  -f, --file MSGFILE       read the message from MSGFILE ('-': standard input)\n"
    "  -a, --attach FILE        hide FILE with its name and exact size\n"
    "  -b, --binary             store the bytes of the message as they are\n"
    "  -s, --seal               seal the message with a passphrase\n"
    "  --passphrase-file FILE   with --seal: the passphrase is the first line of\n"
    "                           FILE, without its line break ('-': standard input,\n"
    "                           when the message does not come from there)\n"
    "  --passphrase-fd N        with --seal: the first line read from descriptor N\n"
    "\n";

constexpr const char* kExtract =
    "Usage: velkast-cli extract CARRIER [-b] [-s] [-o FILE | -O [--force]]\n"
    "\n"
    "Writes the message stored in the picture CARRIER (BMP or PNG), padding spaces\n"
    "included, to standard output or to FILE (written as hide writes OUT). Each\n"
    "stored byte is a Windows-1252 character and is written as UTF-8; with --binary\n"
    "the stored bytes are written exactly as they are. A message that looks binary\n"
    "(it holds NUL or control bytes other than tab, line breaks and form feed) is\n"
    "still written as text, with one line on standard error saying so and that\n"
    "--binary gives its bytes exactly.\n"
    "\n"
    "A sealed message (one that 'hide --seal' stored) is opened with its passphrase,\n"
    "asked on the terminal without echo unless a passphrase option gives it, and\n"
    "written as it was sealed, without padding. A wrong passphrase, or a block\n"
    "altered in any way, writes nothing and ends with status 4.\n"
    "\n"
    "A file that 'hide --attach' stored (sealed or not) is written as its exact\n"
    "bytes, to FILE, or with -O to a new file of its stored name in the current\n"
    "folder, or to standard output; where standard output is a terminal, one line\n"
    "says what the picture carries instead. -O refuses to replace a file unless\n"
    "--force is given, and refuses a stored name that holds a '/', a NUL or another\n"
    "control character, is '.' or '..', or is not UTF-8. A message that starts as\n"
    "such a file but whose layout or checksum does not hold is a damaged\n"
    "attachment: refused with status 2, and nothing is written.\n"
    "\n"
    "  -o, --output FILE       write the message to FILE\n"
    "  -O, --stored-name       write an attached file under its stored name\n"
    "  --force                 with -O: replace a file of that name\n"
    "  -b, --binary            write the stored bytes as they are\n"
    "  -s, --sealed            write a sealed message's block as stored, padding\n"
    "                          included, without asking for the passphrase\n"
    "  --passphrase-file FILE  the passphrase is the first line of FILE ('-':\n"
    "                          standard input)\n"
    "  --passphrase-fd N       the passphrase is the first line read from\n"
    "                          descriptor N\n"
    "\n";

constexpr const char* kCapacity =
    "Usage: velkast-cli capacity [-s] [-a NAME] FILE\n"
    "\n"
    "Prints the longest message, in bytes, that 'hide' accepts for the picture FILE:\n"
    "as many characters of text, or bytes with --binary.\n"
    "\n"
    "  -s, --seal  the longest message 'hide --seal' accepts: bytes of UTF-8 text\n"
    "              or of --binary input that still fit once sealed (a picture too\n"
    "              small for any sealed message is refused with status 2)\n"
    "  -a, --attach NAME\n"
    "              the largest file named NAME (its base name) that 'hide --attach'\n"
    "              accepts: 14 bytes and the name's length in UTF-8 fewer\n"
    "\n";

constexpr const char* kUnseal =
    "Usage: velkast-cli unseal [FILE] [-o OUT]\n"
    "\n"
    "Opens a sealed message kept as text: FILE, such as a file saved by the desktop\n"
    "program's Hidden Message window, or standard input when FILE is '-' or missing,\n"
    "so that a block copied out of the window or pasted into a mail opens too. Lines\n"
    "may end in CR LF or LF, the base64 may be wrapped at any width, a block quoted\n"
    "in a mail reply ('> ' before each line, at any depth) is read without the\n"
    "quote marks, and the text around the block is ignored. The passphrase is\n"
    "asked on the terminal without echo, unless a passphrase option gives it; the\n"
    "message is written to standard output or OUT as it was sealed.\n"
    "\n"
    "The block, in ASCII with CR LF line breaks: the line\n"
    "'-----BEGIN VELKAST SEALED MESSAGE-----', the standard base64 of the blob in\n"
    "lines of 64 characters (the last may be shorter, '=' padding kept), the line\n"
    "'-----END VELKAST SEALED MESSAGE-----'. The blob: 'VKS2'; opslimit and memlimit\n"
    "in KiB, each a little-endian u32; a 16-byte salt; a 24-byte nonce; then the\n"
    "XChaCha20-Poly1305 (IETF) ciphertext with its 16-byte tag, whose associated\n"
    "data are the 52 bytes before it. The plaintext inside is the message, one byte\n"
    "0x80, then zero bytes up to max(256, Padme(n + 1)) bytes for a message of n\n"
    "(Padme(L): E = floor(log2 L), S = floor(log2 E) + 1, L rounded up to a multiple\n"
    "of 2^(E - S)), or up to the largest block the picture holds. 'VKS1' blobs,\n"
    "unpadded, open too.\n"
    "The key is 32 bytes of Argon2id (version 1.3)\n"
    "of the passphrase's UTF-8 with that salt and those limits. Sealing uses\n"
    "libsodium's moderate limits (3, 256 MiB); a block asking for more than its\n"
    "sensitive ones (4, 1 GiB) is refused before any work.\n"
    "\n"
    "  -o, --output OUT        write the message to OUT\n"
    "  --passphrase-file FILE  the passphrase is the first line of FILE ('-':\n"
    "                          standard input, when the block does not come from\n"
    "                          there)\n"
    "  --passphrase-fd N       the passphrase is the first line read from\n"
    "                          descriptor N\n"
    "\n";

}  // namespace

std::string UsageText(Command command) {
  switch (command) {
    case Command::Probe: return kProbe;
    case Command::Hide: return kHide + ExitStatus({kExitOk, kExitUsage, kExitWrite});
    case Command::Extract:
      return kExtract + ExitStatus({kExitOk, kExitNoMessage, kExitUsage, kExitWrite, kExitNotOpened});
    case Command::Capacity: return kCapacity + ExitStatus({kExitOk, kExitUsage, kExitWrite});
    case Command::Unseal: return kUnseal + ExitStatus({kExitOk, kExitNoMessage, kExitUsage, kExitWrite, kExitNotOpened});
    case Command::None: break;
  }
  return kProgram + ExitStatus({kExitOk, kExitNoMessage, kExitUsage, kExitWrite, kExitNotOpened});
}

}  // namespace velkast::cli
