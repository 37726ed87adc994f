#pragma once

#include <sys/stat.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/file/File.h"

namespace velkast {

// Writes a whole file so that a failure or an interrupt (SIGINT, SIGTERM, SIGHUP, SIGQUIT)
// leaves neither a half-written file nor a temporary one. What the path names decides how:
//
// - Nothing yet, or a regular file: the bytes go to an unnamed file in the target's folder
//   (O_TMPFILE; a named hidden one only where the file system has no unnamed files, removed
//   on failure and on those signals), linked into place when complete, replacing the old
//   file by a rename; the file and then the folder are synced. A replaced file's mode,
//   owner (where allowed) and extended attributes (ACLs among them) are kept.
// - A regular file that cannot be replaced so: its folder allows no new file, a sticky
//   folder forbids us to replace it, or it has further hard links that a rename would split
//   from it. It is written in place, after reserving the space it needs, so that a full disk
//   fails before the old content is touched; those signals wait until it is complete.
// - A descriptor that is open already, named through /proc/self/fd/N, /dev/fd/N or
//   /dev/std*: written as it is, at its offset or appended if it is in append mode, as a
//   shell's >&N would.
// - Anything else (a device, a FIFO, a socket): opened and written directly, as `cat >`.
//
// Links are followed as open() follows them, with one rule of its own whatever the system
// enforces: in a sticky folder that everyone may write to, only a link that belongs to us or
// to the folder's owner is followed. A file without any write permission bit is refused,
// also for root. Throws EFileError: FileAction::Create when the file cannot be created or
// opened for writing (nothing was written), FileAction::Write when writing it fails.
class SafeFileWriter {
 public:
  // `size` is how many bytes will be written (reserved up front).
  SafeFileWriter(const std::string& path, std::uint64_t size);
  // Writes to `fd` directly; it stays open and stays the caller's. `name` is for messages.
  SafeFileWriter(int fd, const std::string& name);
  ~SafeFileWriter();  // without Commit(): nothing new is put in place
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  void Write(const void* data, std::size_t size);
  // Writes the buffers in turn, as one large write where the system takes it; the entries
  // are used up.
  void Write(std::span<iovec> buffers);
  void Commit();

  // Whether WriteAt and StartAsCopyOf can be used: a regular file written aside or in
  // place, not a stream, a device or a descriptor written as it is.
  bool Seekable() const noexcept { return way_ != Way::Direct; }
  // Writes the buffers at `offset`, leaving the file position alone; the file ends after
  // the furthest byte written. Only where Seekable(); the entries are used up.
  void WriteAt(std::uint64_t offset, std::span<iovec> buffers);

  // How StartAsCopyOf began the new file.
  enum class CopyWay {
    None,    // not at all: the caller writes every byte
    Shared,  // sharing the source's blocks (FICLONE), nothing copied
    Copied,  // copied inside the kernel (copy_file_range), no byte passing through us
  };
  // Starts a new file that is written aside (not in place) as a copy of the first `size`
  // bytes of the open regular file `source`; WriteAt then changes what differs. Shares
  // the blocks where the file system can, else copies inside the kernel. Where neither
  // works (another file system, a file written in place or as a stream) it answers None
  // and leaves the file to be written whole from its start. Throws EFileError for a write
  // that fails otherwise (a full disk).
  CopyWay StartAsCopyOf(int source, std::uint64_t size);

 private:
  enum class Way { Replace, InPlace, Direct };

  void Open(std::uint64_t size);
  [[noreturn]] void Fail(FileAction action, int error) const;
  int CreateTemporary(mode_t mode);  // returns 0 or the errno of the failure
  void Reserve(std::uint64_t size, const struct stat& old);
  void LinkIntoPlace();
  void SyncFolder();
  void RemoveTemporary() noexcept;
  void Finish() noexcept;

  std::string path_;   // as given, for messages
  Way way_ = Way::Direct;
  FileDescriptor fd_;  // what the bytes are written to
  FileDescriptor folder_;
  std::string name_;   // the target's name in folder_
  bool targetExists_ = false;
  int registered_ = -1;  // slot of a named temporary file that a signal removes
  std::string tempName_;
  bool armed_ = false;
  bool deferring_ = false;
  std::uint64_t written_ = 0;
};

void WriteFileSafely(const std::string& path, const void* data, std::size_t size);

// Makes the writer use named temporary files, as it does where the file system has no
// unnamed ones, so that this path can be exercised on any file system.
void UseNamedTemporaryFiles(bool named);

// Makes StartAsCopyOf refuse to share blocks (as on ext4 or tmpfs) and, with `copies`
// false as well, to copy them, so that each way can be exercised on any file system.
void LimitCopyWays(bool shares, bool copies);

}  // namespace velkast
