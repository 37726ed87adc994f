#include "cli/Input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "cli/ExitCodes.h"
#include "cli/Io.h"
#include "platform/file/File.h"

namespace velkast::cli {

InputRead ReadInput(const Invocation& inv, std::size_t limit, const InputWords& words,
                    const std::function<char*(std::size_t)>& allocate) {
  InputRead read;
  FileDescriptor file;
  int fd = STDIN_FILENO;
  read.name = inv.input.value_or("standard input");
  if (inv.input) {
    try {
      file = OpenFile(read.name, O_RDONLY);
    } catch (const EFileError& e) {
      Fail(kExitUsage, read.name, std::string("cannot open the ") + words.file + ": " + e.Reason());
    }
    fd = file.Get();
  } else if (::isatty(fd)) {
    // Someone at a terminal may be waiting for a prompt.
    ReportError(std::string("reading the ") + words.thing + " from standard input until end of file (Ctrl+D)");
  }
  // A regular file's size says how long it is before it is read, and how much room it takes.
  std::size_t room = limit + 1;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);  // standard input may be part-read already
    read.size = static_cast<std::uint64_t>(st.st_size - std::clamp<off_t>(at, 0, st.st_size));
    if (*read.size > limit) {
      read.whole = false;
      return read;
    }
    room = static_cast<std::size_t>(*read.size) + 1;
  }
  char* buffer = allocate(room);
  try {
    read.bytes = ReadUpTo(fd, buffer, room, read.name);
  } catch (const EFileError& e) {
    Fail(kExitUsage, read.name, std::string("cannot read the ") + words.thing + ": " + e.Reason());
  }
  if (regular && read.bytes == room) {
    Fail(kExitUsage, read.name, std::string("the ") + words.file + " grew while it was read; nothing was written");
  }
  read.whole = read.bytes <= limit;
  read.size = read.whole ? std::optional<std::uint64_t>(read.bytes) : std::nullopt;
  return read;
}

}  // namespace velkast::cli
