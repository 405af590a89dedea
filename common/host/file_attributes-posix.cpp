// The attributes a converted file keeps, through the table of system calls.
// The ACL entries are those of Linux, kept as the extended attribute
// "system.posix_acl_access" in its stored form; on a host whose ACLs are
// no extended attributes that attribute is never there, and the others
// are kept all the same.
#include "file_attributes-posix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "diagnostics.h"
#include "posix_calls.h"
#include "system.h"

namespace host {
namespace {

// An extended attribute that grants rights (file capabilities) is never
// carried over, as set-user-ID and set-group-ID bits are not.
constexpr const char* kNeverKept[] = {"security.capability"};
constexpr mode_t kSetIdBits = S_ISUID | S_ISGID;

// The ACL entries of a file, kept whatever its other extended attributes
// are. A default ACL belongs to directories only.
constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";

// What the extended attributes other than the ACL may take in all, their
// names and values together: no more is held or copied.
constexpr std::size_t kAttributeBound = std::size_t{1} << 20;

// Attributes that are not kept for one reason: how many, and the names of
// the first few for the line that says so.
struct NotKept {
  static constexpr std::size_t kNamed = 3;
  std::size_t count = 0;
  std::vector<std::string> first;
  int error = 0;  // the host error of the first of them, where there is one

  void Add(const std::string& name, int hostError = 0) {
    if (count++ == 0) error = hostError;
    if (first.size() < kNamed) first.push_back(name);
  }
  // "the extended attribute user.a", or "5 of the 9 extended attributes
  // (user.a, user.b, user.c and 2 more)".
  std::string Text(std::size_t listed) const {
    if (count == 1) return "the extended attribute " + first.front();
    std::string text = std::to_string(count) + " of the " + std::to_string(listed) + " extended attributes (";
    for (std::size_t i = 0; i < first.size(); ++i) {
      if (i > 0) text += i + 1 == first.size() && count == first.size() ? " and " : ", ";
      text += first[i];
    }
    if (count > first.size()) text += " and " + std::to_string(count - first.size()) + " more";
    return text + ")";
  }
};

// The extended attributes of the file being converted, as its converted
// file is to take them.
struct ExtendedAttributes {
  std::optional<std::string> acl;  // its ACL entries, outside the bound
  int aclError = 0;                // why they could not be read
  // The others, within the bound, in the order the host lists them.
  std::vector<std::pair<std::string, std::string>> copied;
  std::size_t listed = 0;  // how many the list names (the ACL and those never kept aside)
  NotKept pastTheBound;
  NotKept unreadable;
  // The list of their names could not be read whole: its length in bytes
  // where the host told it, and why.
  bool listUnread = false;
  std::size_t listSize = 0;
  int listError = 0;
};

// The file being converted: the last file opened for reading and writing
// that is not a temporary file, as it was when it was opened.
struct ConvertedFile {
  int directory;
  std::string path;
  uid_t owner;
  gid_t group;
  mode_t mode;  // without set-ID bits
  ExtendedAttributes attributes;
};
std::optional<ConvertedFile> convertedFile;

// What could not be kept, already said: "<temporary path>|<what>".
std::set<std::string> reportedLosses;

// Whether a host error says that the file system has no extended
// attributes, or not this one (ENODATA on Linux, ENOATTR on the BSDs and
// macOS): nothing to keep then.
bool NoneThere(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP ||
#ifdef ENOATTR
         error == ENOATTR ||
#endif
#ifdef ENODATA
         error == ENODATA ||
#endif
         false;
}

enum class ValueRead { kRead, kNone, kTooLong, kFailed };

// The value of one extended attribute of an open file, read whole where it
// has at most `limit` bytes (no more is ever allocated). A value that grows
// between its size and its read is asked again.
ValueRead ReadValue(int fd, const char* name, std::size_t limit, std::string& value, int& error) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = posixCalls.getXattr(fd, name, nullptr, 0);
    if (size < 0) {
      error = errno;
      return NoneThere(error) ? ValueRead::kNone : ValueRead::kFailed;
    }
    if (static_cast<std::size_t>(size) > limit) return ValueRead::kTooLong;
    value.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = posixCalls.getXattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return ValueRead::kRead;
    }
    error = errno;
    if (error != ERANGE) return NoneThere(error) ? ValueRead::kNone : ValueRead::kFailed;
  }
  return ValueRead::kFailed;  // it changes faster than it can be read
}

// The names of the extended attributes of an open file, NUL-separated and
// read whole however long the list is, up to the bound; false, with the
// length where the host told it and the host error, when it cannot be read
// whole. A list that grows between its size and its read is asked again.
bool ReadNames(int fd, std::string& names, std::size_t& size, int& error) {
  names.clear();
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t listSize = posixCalls.listXattrs(fd, nullptr, 0);
    if (listSize < 0) {
      error = errno;
      return NoneThere(error);
    }
    size = static_cast<std::size_t>(listSize);
    if (size == 0) return true;
    if (size > kAttributeBound) {
      error = E2BIG;
      return false;
    }
    names.assign(size, '\0');
    const ssize_t listed = posixCalls.listXattrs(fd, names.data(), names.size());
    if (listed >= 0) {
      names.resize(static_cast<std::size_t>(listed));
      return true;
    }
    error = errno;
    names.clear();
    if (error != ERANGE) return NoneThere(error);
  }
  return false;
}

// The access ACL that holds only what the permission bits `mode` say, in
// the host's stored form: a version, then for the owner, the group and the
// others a tag, the permissions and an unused id, little-endian.
std::string MinimalAcl(std::uint32_t mode) {
  std::string acl;
  const auto put = [&acl](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) acl.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  put(2, 4);  // the version
  const std::uint32_t entries[3][2] = {{0x01, (mode >> 6) & 7}, {0x04, (mode >> 3) & 7}, {0x20, mode & 7}};
  for (const auto& [tag, permissions] : entries) {
    put(tag, 2);
    put(permissions, 2);
    put(0xFFFFFFFFu, 4);
  }
  return acl;
}

// The extended attributes of an open file as its converted file is to take
// them: the ACL entries whatever the list of names holds, the others within
// the bound (names and values together), those never kept left out; none
// where the file system has none. Those past the bound and those that
// cannot be read are counted, for the line that says so.
ExtendedAttributes AttributesOf(int fd) {
  ExtendedAttributes attributes;
  std::string acl;
  int error = 0;
  switch (ReadValue(fd, kAccessAcl, std::numeric_limits<std::size_t>::max(), acl, error)) {
    case ValueRead::kRead:
      attributes.acl = std::move(acl);
      break;
    case ValueRead::kFailed:
      attributes.aclError = error;
      break;
    case ValueRead::kNone:
    case ValueRead::kTooLong:
      break;
  }
  std::string names;
  if (!ReadNames(fd, names, attributes.listSize, attributes.listError)) {
    attributes.listUnread = true;
    return attributes;
  }
  std::size_t room = kAttributeBound;
  for (std::size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    bool kept = !name.empty() && name != kAccessAcl && name != kDefaultAcl;
    for (const char* never : kNeverKept) kept = kept && name != never;
    if (!kept) continue;
    ++attributes.listed;
    const std::size_t nameRoom = name.size() + 1;
    std::string value;
    const ValueRead read =
        nameRoom > room ? ValueRead::kTooLong : ReadValue(fd, name.c_str(), room - nameRoom, value, error);
    switch (read) {
      case ValueRead::kRead:
        room -= nameRoom + value.size();
        attributes.copied.emplace_back(name, std::move(value));
        break;
      case ValueRead::kNone:  // gone since it was listed
        --attributes.listed;
        break;
      case ValueRead::kTooLong:
        attributes.pastTheBound.Add(name);
        break;
      case ValueRead::kFailed:
        attributes.unreadable.Add(name, error);
        break;
    }
  }
  return attributes;
}

// The failures that mean the host or the file system cannot keep an owner,
// a group, permission bits or an attribute, rather than that the disk failed.
bool CannotKeep(int error) {
  return error == EPERM || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == EACCES ||
         error == ERANGE || error == E2BIG;
}

// One line on standard error for what a temporary file could not keep, and
// why; `besides` follows the old file's path.
void ReportLoss(const std::string& hostPath, const std::string& what, const std::string& why,
                const std::string& besides = "") {
  if (!reportedLosses.insert(hostPath + "|" + what).second) return;
  WriteDiagnostic(hostPath + " cannot keep " + what + " of " + convertedFile->path + besides + " (" + why +
                  "); the conversion goes on");
}
void ReportLoss(const std::string& hostPath, const std::string& what, int error) {
  ReportLoss(hostPath, what, HostErrorText(error));
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::optional<int> KeepAttributes(int fd, int directory, const std::string& hostPath) {
  struct stat now;
  if (posixCalls.fstat(fd, &now) != 0) return errno;
  if (!convertedFile || convertedFile->directory != directory) {
    const mode_t mode = NewFileMode();
    if ((now.st_mode & 07777) != mode && posixCalls.fchmod(fd, mode) != 0 && !CannotKeep(errno)) {
      return errno;
    }
    return std::nullopt;
  }
  const ConvertedFile& model = *convertedFile;
  // The group on its own first: a member of the group may give it, while
  // only root may give the owner.
  const auto change = [&](bool needed, uid_t owner, gid_t group,
                          const std::string& what) -> std::optional<int> {
    if (!needed || posixCalls.fchown(fd, owner, group) == 0) return std::nullopt;
    if (!CannotKeep(errno)) return errno;
    ReportLoss(hostPath, what, errno);
    return std::nullopt;
  };
  std::optional<int> failed = change(now.st_gid != model.group, static_cast<uid_t>(-1), model.group,
                                     "the group (gid " + std::to_string(model.group) + ")");
  if (!failed) {
    failed = change(now.st_uid != model.owner, model.owner, static_cast<gid_t>(-1),
                    "the owner (uid " + std::to_string(model.owner) + ")");
  }
  if (failed) return failed;
  // After the owner and group: a change of them clears the set-id bits.
  if (posixCalls.fstat(fd, &now) != 0) return errno;
  if ((now.st_mode & 07777) != model.mode && posixCalls.fchmod(fd, model.mode) != 0) {
    if (!CannotKeep(errno)) return errno;
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(model.mode));
    ReportLoss(hostPath, std::string("the permission bits (") + octal + ")", errno);
  }
  // After the mode: an access ACL sets the group bits as its mask. The ACL
  // before any other attribute, outside their bound.
  const ExtendedAttributes& attributes = model.attributes;
  if (attributes.acl &&
      posixCalls.setXattr(fd, kAccessAcl, attributes.acl->data(), attributes.acl->size()) != 0) {
    if (!CannotKeep(errno)) return errno;
    ReportLoss(hostPath, "the ACL entries", errno);
  }
  if (!attributes.acl && attributes.aclError == 0 && posixCalls.getXattr(fd, kAccessAcl, nullptr, 0) > 0) {
    // The old file has none; the new one took DATA's default ACL when it
    // was made. A minimal ACL, the mode's own three entries, takes it away.
    const std::string minimal = MinimalAcl(model.mode);
    if (posixCalls.setXattr(fd, kAccessAcl, minimal.data(), minimal.size()) != 0) {
      if (!CannotKeep(errno)) return errno;
      ReportLoss(hostPath, "the lack of ACL entries", errno);
    }
  }
  if (attributes.aclError != 0) ReportLoss(hostPath, "the ACL entries", attributes.aclError);
  NotKept refused;
  for (const auto& [name, value] : attributes.copied) {
    if (posixCalls.setXattr(fd, name.c_str(), value.data(), value.size()) == 0) continue;
    if (!CannotKeep(errno)) return errno;
    refused.Add(name, errno);
  }
  if (refused.count > 0) ReportLoss(hostPath, refused.Text(attributes.listed), refused.error);
  if (attributes.pastTheBound.count > 0) {
    ReportLoss(hostPath, attributes.pastTheBound.Text(attributes.listed),
               "past the " + std::to_string(kAttributeBound >> 20) +
                   " MiB that extended attributes may take with their names");
  }
  if (attributes.unreadable.count > 0) {
    ReportLoss(hostPath, attributes.unreadable.Text(attributes.listed), attributes.unreadable.error);
  }
  if (attributes.listUnread) {
    std::string why = "the list of their names";
    if (attributes.listSize > 0) why += ", " + std::to_string(attributes.listSize) + " bytes,";
    why += " cannot be read whole: " + HostErrorText(attributes.listError);
    ReportLoss(hostPath, "the extended attributes", why, attributes.acl ? ", only its ACL entries" : "");
  }
  return std::nullopt;
}

void NoteConvertedFile(int fd, int directory, const std::string& path, const struct stat& info) {
  convertedFile = ConvertedFile{directory,
                                path,
                                info.st_uid,
                                info.st_gid,
                                static_cast<mode_t>(info.st_mode & 07777 & ~kSetIdBits),
                                AttributesOf(fd)};
}

void ForgetConvertedFile() { convertedFile.reset(); }

}  // namespace host
