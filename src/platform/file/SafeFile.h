#pragma once

#include <sys/stat.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/file/CleanupHelper.h"
#include "platform/file/File.h"

namespace velkast {

// What a save may write to. The windows take regular files and new names only, so that
// nothing (a FIFO without a reader, a device) can make them wait. NewFilesOnly takes a
// name that nothing has: anything found there, before or while the file is written, is
// left alone and refused with EEXIST.
enum class SaveTargets { Any, RegularFilesOnly, NewFilesOnly };

// Writes a whole file so that neither a failure nor the end of the process leaves a
// mixture of old and new content, or a copy of the new content under another name. What
// the path names decides how:
//
// - Nothing yet, or a regular file: the bytes go to an unnamed file in the target's folder
//   (O_TMPFILE; a named hidden one only where the file system has no unnamed files),
//   linked into place when complete, replacing the old file by a rename; the file and
//   then the folder are synced. A name the new content has before the rename is removed
//   by a helper process if this one ends meanwhile, however it ends; where the helper has
//   gone, the save removes it and fails. A replaced file keeps exactly its owner, group,
//   mode and extended attributes (ACLs among them) and takes nothing from its folder (no
//   default ACL); one of another user's that we may not give back to them becomes ours,
//   with no more permission than the umask gives and no ACL; where only its group cannot
//   be kept, the new file gives our group nothing and has no ACL. A new file is made as any
//   program makes one there (the umask, or the folder's default ACL).
// - A regular file that cannot be replaced so: its folder allows no new file or no
//   rename (append-only), a sticky folder forbids us to replace it, it is a mount point
//   (a bind-mounted file), or it has further hard links that a rename would split from
//   it, in a folder that no one else may write to. It is written in place under an exclusive lock, after making sure of the space it
//   needs, so that a full disk fails before the old content is touched. Its first bytes
//   are made invalid first and written last, so that a file left unfinished starts with
//   zeros and no reader takes it for what it held; asynchronous signals wait until it is
//   complete, as long as its writes make progress.
// - A descriptor that is open already, named through /proc/self/fd/N, /dev/fd/N or
//   /dev/std*: written as it is, at its offset or appended if it is in append mode, as a
//   shell's >&N would.
// - Anything else (a device, a FIFO, a socket): opened and written directly, as `cat >`.
//   With SaveTargets::RegularFilesOnly all of these are refused before anything waits.
//
// In a sticky folder that others may write to (everyone, or a group), the kernel's
// strictest protections apply whatever the system enforces: a symbolic link is followed,
// and a FIFO or regular file written, only when it belongs to us or to the folder's owner.
// A file with further hard links in a folder that others may write to is replaced,
// splitting the link, or refused where it cannot be replaced; elsewhere it is written in
// place only when we could write it without privileges. A file without any
// write permission bit is refused, also for root, and so is a path of PATH_MAX bytes or
// more. Throws EFileError: FileAction::Create when the file cannot be created or opened
// for writing (nothing was written), FileAction::Write when writing it fails; OldLost()
// tells whether a file written in place had been changed by then.
class SafeFileWriter {
 public:
  // `size` is how many bytes will be written (reserved up front).
  SafeFileWriter(const std::string& path, std::uint64_t size, SaveTargets targets = SaveTargets::Any);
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
  void OpenDescriptor(int fd);
  void OpenOther();
  FileDescriptor OpenExisting(struct stat& st);
  bool MustWriteInPlace(const struct stat& st) const;
  [[noreturn]] void RefuseToSplit() const;
  bool StartReplacing(int target, const struct stat& st, std::uint64_t size);
  void StartInPlace(FileDescriptor target, const struct stat& st, std::uint64_t size);
  void StartNew(std::uint64_t size);
  void CopyMetadata(int from, const struct stat& st);

  [[noreturn]] void Fail(FileAction action, int error, const std::string& reason = {}) const;
  // Runs `step`; an EFileError it throws tells whether the old content was lost by then.
  template <typename Step>
  void NotingLoss(Step step) const;
  void RefuseUnlessRegular(bool regular) const;
  // Returns 0 or the errno of the failure; EOPNOTSUPP where only a named one would do.
  int CreateTemporary(mode_t mode, bool named = true);
  void Reserve(std::uint64_t size, const struct stat& old);
  void MakeSureOfSpace(std::uint64_t size, const struct stat& old);
  std::uint64_t Put(std::uint64_t offset, std::span<iovec> buffers);
  void Invalidate();
  void Resize();
  void FinishInPlace();
  void LinkIntoPlace();
  void SyncFolder();
  void CheckWatched();
  void RemoveTemporary() noexcept;
  void Finish() noexcept;

  std::string path_;   // as given, for messages
  SaveTargets targets_ = SaveTargets::Any;
  Way way_ = Way::Direct;
  FileDescriptor fd_;  // what the bytes are written to
  FileDescriptor folder_;
  std::string name_;   // the target's name in folder_
  bool appendOnly_ = false;  // the folder lets no name be renamed or removed
  WatchedName registered_;  // a name the new content has before its rename
  std::string tempName_;
  bool guarding_ = false;   // the signals' dispositions are ours until Finish
  bool deferring_ = false;  // asynchronous signals wait (in place)
  bool invalidated_ = false;  // in place: the old first bytes are zeros
  bool touched_ = false;      // a file written in place has lost its old content
  std::vector<std::uint8_t> head_;  // in place: the first bytes, written last
  std::uint64_t written_ = 0;   // where the file ends
  std::uint64_t position_ = 0;  // where Write goes on
  std::uint64_t reserved_ = 0;  // bytes reserved with the file's size kept
};

void WriteFileSafely(const std::string& path, const void* data, std::size_t size,
                     SaveTargets targets = SaveTargets::Any);

// Makes the writer use named temporary files, as it does where the file system has no
// unnamed ones, so that this path can be exercised on any file system.
void UseNamedTemporaryFiles(bool named);

// Makes StartAsCopyOf refuse to share blocks (as on ext4 or tmpfs) and, with `copies`
// false as well, to copy them, so that each way can be exercised on any file system.
void LimitCopyWays(bool shares, bool copies);

}  // namespace velkast
