#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/file/File.h"

namespace velkast {

// A refusal of our own, for which the system has no words.
[[noreturn]] void Refuse(const std::string& path, int error, const std::string& reason);

// Path lookup, one component at a time, so that every link is seen and judged here.

struct Place {
  FileDescriptor folder;  // O_PATH descriptor of the folder that holds `name`
  std::string name;
  bool exists = false;
  struct stat st {};    // of the existing file, not followed
  int descriptor = -1;  // the path names this open descriptor
};

// Walks `path` as the kernel would, but one component at a time from descriptors of the
// folders actually reached, so no component can be swapped behind our back. ".." opens
// the parent of the folder reached, not of the text before it: "link/../x" with link ->
// a/b names a/x, as open() has it. A link's text is put in front of what is left; an
// absolute one starts again at "/". In /proc/self/fd a name is an open descriptor, which
// the kernel follows to the open file itself: a missing entry means that descriptor is
// not open, EBADF, as writing to it would say. Without `followLast`, a link that is the
// last component is what the path names.
Place Resolve(const std::string& path, bool followLast = true);

// A FIFO or regular file in a sticky folder that others may write to (everyone, or a
// group) could be another user's trap that reads what we write: only one that belongs to
// us or to the folder's owner is written.
void CheckMayWrite(int folder, const struct stat& file, const std::string& path);

}  // namespace velkast
