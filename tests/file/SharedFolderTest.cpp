#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "file/SaveFixtures.h"
#include "platform/file/SafeFile.h"

namespace velkast {
namespace {

using namespace test;

constexpr uid_t kOther = 1234;
constexpr uid_t kThird = 1235;

// A POSIX ACL as the kernel keeps it in system.posix_acl_access and _default: a version,
// then each entry as a tag, its permissions and the id it names, in the order of the tags.
struct AclEntry {
  std::uint16_t tag;
  std::uint16_t perm;
  std::uint32_t id = 0xFFFFFFFF;
};
constexpr std::uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOtherObj = 0x20;

std::string Acl(std::initializer_list<AclEntry> entries) {
  const std::uint32_t version = 2;
  std::string acl(reinterpret_cast<const char*>(&version), 4);
  for (const AclEntry& e : entries) acl.append(reinterpret_cast<const char*>(&e), sizeof e);
  return acl;
}

constexpr const char* kAccess = "system.posix_acl_access";
constexpr const char* kDefault = "system.posix_acl_default";

// The attribute's value, or "-" where the file has none.
std::string Attribute(const std::string& path, const char* name) {
  std::string value(1024, '\0');
  const ssize_t n = ::lgetxattr(path.c_str(), name, value.data(), value.size());
  if (n < 0) return "-";
  value.resize(static_cast<std::size_t>(n));
  return value;
}

// What a replaced file must keep.
struct Kept {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  std::string acl;
  bool operator==(const Kept&) const = default;
};
Kept KeptOf(const std::string& path) {
  const struct stat st = Stat(path);
  return {st.st_uid, st.st_gid, st.st_mode & 07777, Attribute(path, kAccess)};
}
void PrintTo(const Kept& k, std::ostream* os) {
  *os << "uid " << k.uid << " gid " << k.gid << " mode " << std::oct << k.mode << std::dec << " acl of "
      << k.acl.size() << " bytes";
}

// A folder's default ACL (setfacl -m d:u:OTHER:rw) hands every file made in it to that
// user. A replaced file takes nothing from it: it keeps exactly the old file's owner,
// group, mode and ACL, for its owner and for root, whoever owns it; so the other user
// cannot read the message. A new file gets what any program making it there gets.
TEST_F(SharedTreeTest, ReplacedFileKeepsItsOwnAclAndTakesNoneFromTheFolder) {
  const std::string folderDefault = Acl({{kUserObj, 7}, {kUser, 6, kOther}, {kGroupObj, 5}, {kMask, 7}, {kOtherObj, 5}});
  const std::string fileAcl = Acl({{kUserObj, 6}, {kUser, 4, kThird}, {kGroupObj, 4}, {kMask, 4}, {kOtherObj, 0}});
  struct Saver {
    const char* what;
    uid_t saver;
    uid_t owner;
  };
  for (const Saver& who : {Saver{"the owner", kNobody, kNobody}, Saver{"root, its own", 0, 0},
                           Saver{"root, another user's", 0, kNobody}}) {
    for (const bool withDefault : {false, true}) {
      for (const bool withAcl : {false, true}) {
        SCOPED_TRACE(std::string(who.what) + (withDefault ? ", folder with a default ACL" : "") +
                     (withAcl ? ", file with an ACL" : ""));
        // The file was there before the folder had its default ACL.
        const std::string folder = Folder("acl", 0755, who.owner);
        const std::string file = File(folder + "/f", "old", who.owner, 0640);
        if (withAcl && ::setxattr(file.c_str(), kAccess, fileAcl.data(), fileAcl.size(), 0) != 0) {
          GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
        }
        if (withDefault) {
          ASSERT_EQ(::setxattr(folder.c_str(), kDefault, folderDefault.data(), folderDefault.size(), 0), 0);
        }
        const Kept before = KeptOf(file);

        EXPECT_EQ(RunAs(who.saver, [&] { Save(file, "secret"); }), 0);
        EXPECT_EQ(Read(file), "secret");
        EXPECT_EQ(KeptOf(file), before);
        EXPECT_EQ(RunAs(kOther, [&] { ::_exit(Read(file).empty() ? 0 : 1); }), 0) << "the folder's user reads it";

        // A new file: as one made there with open(O_CREAT, 0666), which is what cp and a
        // shell's > make.
        EXPECT_EQ(RunAs(who.saver, [&] {
                    Save(folder + "/new", "x");
                    ::close(::open((folder + "/made").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666));
                  }),
                  0);
        EXPECT_EQ(KeptOf(folder + "/new"), KeptOf(folder + "/made"));
        EXPECT_EQ(Attribute(folder + "/new", kAccess) != "-", withDefault);
        std::filesystem::remove_all(folder);
      }
    }
  }
}

// Where the old file's owner cannot be kept (a user replacing another user's file in a
// folder that lets them), the new file is the saver's, with the old mode as far as the
// umask allows and none of the old file's ACL, which named users of the owner's choosing.
// Where only its group cannot be kept (a file of ours in a group we are not in), the new
// file gives our group nothing: the old group's rights, in its mode or its ACL, stay
// behind with it.
TEST_F(SharedTreeTest, ReplacedFileWhoseOwnerCannotBeKeptBecomesOursWithinTheUmask) {
  const std::string acl = Acl({{kUserObj, 6}, {kUser, 6, kThird}, {kGroupObj, 6}, {kMask, 6}, {kOtherObj, 6}});
  struct OwnerCase {
    const char* what;
    uid_t owner;
    gid_t group;
    Kept after;
  };
  for (const OwnerCase& c : {OwnerCase{"another user's file", kOther, kOther, {kNobody, kNobody, 0644, "-"}},
                             OwnerCase{"ours, in a group we are not in", kNobody, kOther, {kNobody, kNobody, 0606, "-"}}}) {
    SCOPED_TRACE(c.what);
    const std::string drop = Folder("drop", 0777, 0);
    const std::string file = File(drop + "/file.txt", "old", c.owner, 0666);
    ASSERT_EQ(::chown(file.c_str(), c.owner, c.group), 0);
    const bool withAcl = ::setxattr(file.c_str(), kAccess, acl.data(), acl.size(), 0) == 0;
    EXPECT_EQ(RunAs(kNobody, [&] {
                ::umask(022);
                Save(file, "secret");
              }),
              0);
    EXPECT_EQ(Read(file), "secret");
    EXPECT_EQ(KeptOf(file), c.after) << (withAcl ? "with an ACL" : "without an ACL");
    std::filesystem::remove_all(drop);
  }
}

// A hard link planted in a folder that others may write to would turn a save into a write
// of the linked file elsewhere. There the target is replaced, splitting the link, or
// refused where it cannot be replaced; only in a folder no one else may write to is it
// written in place, through its links.
TEST_F(SharedTreeTest, HardLinksInFoldersOthersMayWriteAreSplitNotWrittenThrough) {
  enum class Outcome { Split, InPlace, Refused };
  struct LinkCase {
    const char* what;
    mode_t folderMode;
    uid_t folderOwner;
    gid_t folderGroup;
    uid_t fileOwner;
    uid_t saver;
    Outcome outcome;
  };
  const LinkCase cases[] = {
      {"a sticky folder everyone may write to", 01777, 0, 0, kNobody, kNobody, Outcome::Split},
      {"a folder everyone may write to", 0777, 0, 0, kNobody, kNobody, Outcome::Split},
      {"a folder a group of ours may write to", 0770, 0, kNobody, kNobody, kNobody, Outcome::Split},
      {"another user's folder, root saving", 0755, kOther, kOther, 0, 0, Outcome::Split},
      {"a sticky folder of the file's owner, not ours", 01777, kOther, kOther, kOther, kNobody, Outcome::Refused},
      {"another user's folder that takes no file of ours", 0755, kOther, kOther, kNobody, kNobody, Outcome::Refused},
      {"our own folder", 0755, kNobody, kNobody, kNobody, kNobody, Outcome::InPlace},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string home = Folder("home", 0755, c.fileOwner);
    const std::string notes = File(home + "/notes.txt", "precious", c.fileOwner, 0666);
    const std::string shared = Folder("shared", c.folderMode, c.folderOwner);
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderGroup), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
    const std::string report = shared + "/report.txt";
    ASSERT_EQ(::link(notes.c_str(), report.c_str()), 0);
    const Kept before = KeptOf(report);
    const ino_t inode = Stat(report).st_ino;

    const int status = RunAs(c.saver, [&] { Save(report, "secret"); });
    EXPECT_EQ(status, c.outcome == Outcome::Refused ? EACCES : 0);
    EXPECT_EQ(Read(notes), c.outcome == Outcome::InPlace ? "secret" : "precious");
    EXPECT_EQ(Read(report), c.outcome == Outcome::Refused ? "precious" : "secret");
    EXPECT_EQ(Stat(report).st_ino == inode, c.outcome != Outcome::Split);
    EXPECT_EQ(KeptOf(report), before);
    EXPECT_EQ(Names(shared), std::vector<std::string>{"report.txt"});
    std::filesystem::remove_all(home);
    std::filesystem::remove_all(shared);
  }
  const std::string home = Folder("home", 0755, 0);
  const std::string shared = Folder("shared", 01777, kOther);
  const std::string notes = File(home + "/notes.txt", "precious", kOther, 0666);
  ASSERT_EQ(::link(notes.c_str(), (shared + "/report.txt").c_str()), 0);
  EXPECT_EQ(RunAs(kNobody, [&] {
              const EFileError e = Caught(shared + "/report.txt", "secret");
              ::_exit(std::string(e.what()).find("further hard links in a folder other users may write to") !=
                              std::string::npos
                          ? 0
                          : 1);
            }),
            0);
}

}  // namespace
}  // namespace velkast
