/*
 * Checks the name and size of a file that is to travel inside a picture, and writes such a file
 * out again at extraction. NameToAttach and LargestFileToAttach settle the name and the limit
 * beforehand; refusals leave as CliError. On the way back, ExtractAttachedFile decodes the message
 * first and then takes one of three ends: a file of the stored name, one line at a terminal, or
 * the bytes to the chosen output. FileNameFault judges the name both when it is attached and when
 * -O uses it.
 */
#include "cli/Attach.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <variant>

#include "cli/Output.h"
#include "cli/Io.h"
#include "codec/Attachment.h"
#include "platform/file/File.h"
#include "platform/file/SafeFile.h"
#include "platform/text/FileName.h"

namespace velkast::cli {
namespace {

// A new file of the stored name in the current folder; with --force a regular file found
// there is replaced. A link of that name is never followed out of the folder, nor is a
// FIFO or device written to: the name came from outside.
void WriteUnderStoredName(const Invocation& inv, const std::string& name, std::string_view bytes) {
  struct stat st {};
  // lstat looks at the link itself; stat would describe its target, and S_ISLNK could not be true.
  // A failed lstat, as for a name not in use, goes on to the write.
  if (inv.force && ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    throw CliError(kExitWrite, Quoted(name) + ": a link of this name exists, and --force replaces only a file; "
                                              "give the file a name with -o");
  }
  try {
    WriteFileSafely(name, bytes.data(), bytes.size(),
                    inv.force ? SaveTargets::RegularFilesOnly : SaveTargets::NewFilesOnly);
  } catch (const EFileError& e) {
    // The hint at --force fits just this case: the name is taken and --force was not given. Other
    // failures keep their own reason.
    if (!inv.force && e.Action() == FileAction::Create && e.ErrorNumber() == EEXIST) {
      throw CliError(kExitWrite, Quoted(name) + ": a file of this name exists; --force replaces it");
    }
    throw CliError(kExitWrite, Quoted(name) + ": " + Reason(e));
  }
}

// The one line shown at a terminal in place of the bytes.
std::string WhatItCarries(const std::string& path, const AttachedFile& file) {
  std::string line = Printable(path) + " carries the file " + Quoted(file.name) + " (" +
                     std::to_string(file.bytes.size()) + " bytes); save it with ";
  // ExtractAttachedFile refuses -O for a faulty name, so the hint then offers -o alone.
  if (const auto fault = FileNameFault(file.name)) {
    line += "-o FILE (its stored name " + std::string(DescribeNameFault(*fault)) + ")";
  } else {
    line += "-O under that name, or -o FILE";
  }
  return line + "\n";
}

}  // namespace

std::string NameToAttach(const std::string& path) {
  if (path == "-") throw CliError(kExitUsage, "--attach takes a file with a name, not standard input");
  // "pics/a.txt" gives "a.txt", while "pics/" gives an empty name, refused next.
  const std::string name = std::filesystem::path(path).filename().string();
  if (name.empty()) throw CliError(kExitUsage, path + ": not the name of a file to attach");
  if (const auto fault = FileNameFault(name)) {
    throw CliError(kExitUsage, path + ": the name " + Quoted(name) + " " + DescribeNameFault(*fault) +
                                   ", so it cannot be stored; attach a copy under another name");
  }
  return name;
}

std::size_t LargestFileToAttach(const std::string& cover, const std::string& name, std::size_t room) {
  // The name shares the room with the file's bytes, hence its length here. An empty result means
  // that not even an empty file fits; 0 is a valid answer.
  const std::optional<std::size_t> largest = LargestAttachedFile(room, name.size());
  if (!largest) {
    Fail(kExitUsage, cover, "this bitmap holds at most " + std::to_string(room) + " bytes, too few for a file named " +
                                   Quoted(name) + ", which takes " + std::to_string(AttachmentOverhead(name.size())) +
                                   " bytes before its own");
  }
  return *largest;
}

void RefuseTooLargeToAttach(const std::string& file, std::optional<std::uint64_t> size, std::size_t largest,
                            bool sealed) {
  // With no size and a limit of 100, the message reads "more than 100 bytes", then "at most 100
  // bytes".
  const std::string most = std::to_string(largest);
  throw CliError(kExitUsage, file + ": the file is " + (size ? std::to_string(*size) : "more than " + most) +
                                 " bytes; this bitmap holds a file of at most " + most + " bytes under this name" +
                                 (sealed ? " once sealed" : ""));
}

ExitCode ExtractAttachedFile(const Invocation& inv, const std::string& path, std::string_view message,
                             const std::optional<std::string>& output) {
  const auto read = ReadAttachment(message);
  if (const auto* damage = std::get_if<AttachmentDamage>(&read)) {
    throw CliError(kExitUsage, path + ": damaged attachment: " + DescribeDamage(*damage) + "; nothing was written");
  }
  // Refers into `read`, which must stay alive until the bytes are written. Damage has been ruled
  // out above, so std::get cannot throw.
  const AttachedFile& file = std::get<AttachedFile>(read);
  if (inv.storedName) {
    if (const auto fault = FileNameFault(file.name)) {
      throw CliError(kExitUsage, path + ": the stored name " + Quoted(file.name) + " " + DescribeNameFault(*fault) +
                                     "; give the file a name with -o");
    }
    WriteUnderStoredName(inv, std::string(file.name), file.bytes);
  } else if (!output && ::isatty(STDOUT_FILENO)) {
    WriteStdout(WhatItCarries(path, file));
  } else {
    // Reached with a path, or with standard output that is not a terminal; WriteOutput takes a
    // missing path as standard output.
    WriteOutput(output, file.bytes);
  }
  return kExitOk;
}

void RefuseStoredNameWithout(const Invocation& inv, const std::string& path) {
  if (inv.storedName) throw CliError(kExitNoMessage, path + ": the message is not an attached file, so it has no name for -O");
}

}  // namespace velkast::cli
