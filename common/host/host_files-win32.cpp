// The file services through the Win32 file API; the FileHandle holds the
// Windows HANDLE itself.
#include "host_files.h"

#include <algorithm>
#include <vector>

#include "diagnostics.h"
#include "dos_codes.h"
#include "dos_errors.h"
#include "dos_path.h"
#include "erased_files.h"
#include "kept_name.h"
#include "win32_text-win32.h"

#include <aclapi.h>

// <windows.h> names CreateFileA or CreateFileW as CreateFile.
#undef CreateFile

namespace host {
namespace {

// DOS opens files in compatibility mode: other programs may read and write
// them meanwhile.
constexpr DWORD kShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;

// What a rename may carry over from the file it takes the place of. The
// read-only attribute never is: a read-only file is not erased.
constexpr DWORD kTakenAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                   FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// What SetFileAttributesW can set at all (FILE_ATTRIBUTE_NORMAL stands alone).
constexpr DWORD kSettableAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY;

HANDLE HandleOf(const FileHandle& file) { return reinterpret_cast<HANDLE>(file.native); }

void Forget(FileHandle& file) {
  file.native = FileHandle::kClosed;
  file.written = false;
  file.temporary = false;
}

Outcome Failure(int code, int hostError = 0) { return Outcome{code, hostError}; }

Outcome HostFailure(FileStep step) {
  const DWORD error = GetLastError();
  return Outcome{DosCodeForHostError(static_cast<int>(error), step), static_cast<int>(error)};
}

std::string DirectoryPart(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
}

// The information of the entry at a path itself, a link not followed.
bool EntryInformationAt(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
  const HANDLE handle = CreateFileW(path.c_str(), 0, kShareMode | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  return known;
}

// The name of the entry at a path as its directory spells it; false when
// nothing stands there (a wildcard never names a file).
bool EntryNameAt(const std::wstring& path, std::string& name) {
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW(path.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_NO_MORE_FILES) SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  FindClose(search);
  name = NarrowPath(entry.cFileName);
  return true;
}

// The identity of the file that a path leads to now, links followed.
bool IdentityAt(const std::wstring& path, FileIdentity& identity) {
  const HANDLE handle = CreateFileW(path.c_str(), 0, kShareMode | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (known) identity = IdentityOf(info);
  return known;
}

// Takes an opened handle as the handle of a regular file, or refuses it.
// The attributes are those of what was opened, so no check races the open.
Outcome Adopt(HANDLE handle, const HostPath& where, bool writing, FileHandle& file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) {
    const Outcome failure = HostFailure(FileStep::kOpen);
    CloseHandle(handle);
    return failure;
  }
  const DWORD attributes = info.dwFileAttributes;
  const bool refused = GetFileType(handle) != FILE_TYPE_DISK ||
                       (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
                       (writing && (attributes & FILE_ATTRIBUTE_READONLY) != 0);
  if (refused) {
    CloseHandle(handle);
    return Failure(dos_code::kAccessDenied);
  }
  file.native = reinterpret_cast<std::intptr_t>(handle);
  file.hostPath = where.path;
  file.written = false;
  file.identity = IdentityOf(info);
  return Outcome{};
}

// A handle opened on a reparse point itself (a symbolic link, a junction)
// is refused.
Outcome RefuseReparsePoint(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) {
    const Outcome failure = HostFailure(FileStep::kOpen);
    CloseHandle(handle);
    return failure;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(handle);
    return Failure(dos_code::kAccessDenied, ERROR_CANT_ACCESS_FILE);
  }
  return Outcome{};
}

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED place{};
  place.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  place.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return place;
}

constexpr std::size_t kLargestTransfer = 1u << 30;

// The temporary files this run made, until one takes its old file's place
// (which it does in one step: no temporary file is ever the only copy).
struct MadeFile {
  std::string path;
  FileIdentity identity;
};
std::vector<MadeFile>& MadeFiles() {
  static std::vector<MadeFile> made;
  return made;
}

}  // namespace

Outcome OpenFile(std::string_view dosPath, OpenMode mode, FileHandle& file, const FileIdentity* expected) {
  const HostPath where = ResolveDosPath(dosPath);
  if (!where.directoryFound) return Failure(dos_code::kPathNotFound);
  const bool writing = mode != OpenMode::kReadOnly;
  const bool noLink = mode == OpenMode::kReadWriteNoLink;
  const DWORD access = GENERIC_READ | (writing ? GENERIC_WRITE : 0);
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (noLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  const HANDLE handle =
      CreateFileW(WidePath(where.path).c_str(), access, kShareMode | (noLink ? FILE_SHARE_DELETE : 0),
                  nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return HostFailure(FileStep::kOpen);
  if (noLink) {
    const Outcome checked = RefuseReparsePoint(handle);
    if (!checked.ok()) return checked;
  }
  const FileIdentity before = file.identity;
  const Outcome adopted = Adopt(handle, where, writing, file);
  if (!adopted.ok()) return adopted;
  if (expected != nullptr && expected->known && !(file.identity == *expected)) {
    // Another file than the one this run made stands at the path now.
    CloseHandle(handle);
    Forget(file);
    file.identity = before;
    return Failure(dos_code::kAccessDenied);
  }
  file.temporary = noLink;
  return adopted;
}

bool HeldByAnotherProcess(const Outcome& outcome) {
  return outcome.hostError == ERROR_SHARING_VIOLATION || outcome.hostError == ERROR_LOCK_VIOLATION;
}

RecordFileLook OpenToLook(std::string_view dosPath, FileHandle& file) {
  using Kind = RecordFileLook::Kind;
  RecordFileLook look;
  const HostPath where = ResolveDosPath(dosPath);
  if (!where.directoryFound) return look;
  const DWORD attributes = GetFileAttributesW(WidePath(where.path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return look;
    look.kind = Kind::kCannotOpen;
    look.outcome = HostFailure(FileStep::kOpen);
    return look;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    look.kind = Kind::kNotAFile;
    look.outcome = Failure(dos_code::kAccessDenied);
    look.what = "a directory";
    return look;
  }
  look.outcome = OpenFile(dosPath, OpenMode::kReadOnly, file);
  if (!look.outcome.ok()) {
    // A file that another process opened sharing nothing is in use.
    look.kind = HeldByAnotherProcess(look.outcome) ? Kind::kInUse : Kind::kCannotOpen;
    return look;
  }
  std::uint64_t size = 0;
  look.outcome = FileSize(file, size);
  if (!look.outcome.ok()) {
    CloseFile(file);
    look.kind = Kind::kCannotOpen;
    return look;
  }
  look.kind = Kind::kFile;
  look.size = size;
  look.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  look.identity = file.identity;
  return look;
}

Outcome CreateFile(std::string_view dosPath, FileHandle& file) {
  const HostPath where = ResolveDosPath(dosPath);
  if (!where.directoryFound) return Failure(dos_code::kPathNotFound);
  const std::wstring path = WidePath(where.path);
  // Whatever stands at the path goes first, never followed: a reparse point
  // (a link, a junction), a directory and a read-only file are refused.
  const DWORD standing = GetFileAttributesW(path.c_str());
  if (standing != INVALID_FILE_ATTRIBUTES) {
    if ((standing & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) !=
        0) {
      return Failure(dos_code::kAccessDenied,
                     (standing & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? ERROR_CANT_ACCESS_FILE : 0);
    }
    if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
      return HostFailure(FileStep::kCreate);
    }
  }
  // Made new by this run alone: CREATE_NEW fails when anything took the
  // name in between.
  // Sharing the delete lets a failed run remove it while it is still open.
  const HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareMode | FILE_SHARE_DELETE, nullptr,
                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return HostFailure(FileStep::kCreate);
  const Outcome adopted = Adopt(handle, where, true, file);
  if (!adopted.ok()) return adopted;
  file.written = true;
  file.temporary = true;
  MadeFiles().push_back(MadeFile{where.path, file.identity});
  return Outcome{};
}

Outcome ReadAt(FileHandle& file, std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  got = 0;
  const HANDLE handle = HandleOf(file);
  while (got < size) {
    OVERLAPPED place = At(offset + got);
    const auto chunk = static_cast<DWORD>(std::min(size - got, kLargestTransfer));
    DWORD read = 0;
    if (!ReadFile(handle, bytes + got, chunk, &read, &place)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;  // the end of the file
      return HostFailure(FileStep::kRead);
    }
    if (read == 0) break;
    got += read;
  }
  return Outcome{};
}

Outcome WriteAt(FileHandle& file, std::uint64_t offset, const void* buffer, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  const HANDLE handle = HandleOf(file);
  std::size_t done = 0;
  file.written = true;
  while (done < size) {
    OVERLAPPED place = At(offset + done);
    const auto chunk = static_cast<DWORD>(std::min(size - done, kLargestTransfer));
    DWORD put = 0;
    if (!WriteFile(handle, bytes + done, chunk, &put, &place)) {
      return HostFailure(FileStep::kWrite);
    }
    if (put == 0) return Failure(dos_code::kDiskWrite);
    done += put;
  }
  return Outcome{};
}

// Windows has no call that starts writing out a range of a file, or that
// lets go of its cache; the flush at Close does all of it.
void StartWriteOut(FileHandle&, std::uint64_t, std::uint64_t) {}
void ReleaseWritten(FileHandle&, std::uint64_t, std::uint64_t) {}
void ReleaseRead(FileHandle&, std::uint64_t, std::uint64_t) {}

Outcome SeekTo(FileHandle& file, std::uint64_t offset) {
  LARGE_INTEGER place;
  place.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(HandleOf(file), place, nullptr, FILE_BEGIN)) {
    return HostFailure(FileStep::kSeek);
  }
  return Outcome{};
}

Outcome FileSize(FileHandle& file, std::uint64_t& size) {
  LARGE_INTEGER bytes;
  if (!GetFileSizeEx(HandleOf(file), &bytes)) return HostFailure(FileStep::kSize);
  size = static_cast<std::uint64_t>(bytes.QuadPart);
  return Outcome{};
}

FreeRoom FreeSpace(std::string_view dosDirectory) {
  const HostPath where = ResolveDosPath(dosDirectory);
  ULARGE_INTEGER available, total;
  if (!where.directoryFound ||
      !GetDiskFreeSpaceExW(WidePath(where.path).c_str(), &available, &total, nullptr)) {
    return FreeRoom{HostFailure(FileStep::kSize)};
  }
  // A disk of no size at all tells nothing of its room.
  if (total.QuadPart == 0) return FreeRoom{};
  return FreeRoom{Outcome{}, true, available.QuadPart};
}

// Windows tells whether a directory may be written only by trying, which a
// check must not do.
bool DirectoryWritable(std::string_view) { return true; }

Outcome CloseFile(FileHandle& file) {
  const HANDLE handle = HandleOf(file);
  Outcome outcome;
  // A written file reaches the disk before it may replace another one. The
  // directory entry needs no flush of its own: the rename writes through.
  if (file.written && !FlushFileBuffers(handle)) outcome = HostFailure(FileStep::kClose);
  if (!CloseHandle(handle) && outcome.ok()) outcome = HostFailure(FileStep::kClose);
  Forget(file);
  return outcome;
}

Outcome EraseFile(std::string_view dosPath, const FileIdentity* expected) {
  const HostPath where = ResolveDosPath(dosPath);
  if (!where.directoryFound) return Failure(dos_code::kPathNotFound);
  const std::wstring path = WidePath(where.path);
  // The entry itself, a link not followed, and its name as the directory
  // spells it.
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW(path.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    // Wildcards never name a file; a name that is not there is missing.
    if (GetLastError() == ERROR_NO_MORE_FILES) SetLastError(ERROR_FILE_NOT_FOUND);
    return HostFailure(FileStep::kErase);
  }
  FindClose(search);
  const DWORD attributes = entry.dwFileAttributes;
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Failure(dos_code::kAccessDenied);
  if (!link && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return Failure(dos_code::kAccessDenied);
  }
  if (expected != nullptr && expected->known) {
    // The file the path leads to now must be the one that was opened. It
    // stays for the rename to replace.
    FileIdentity found;
    if (!IdentityAt(path, found)) return HostFailure(FileStep::kErase);
    if (!(found == *expected)) return Failure(dos_code::kAccessDenied);
    NoteErased(ErasedFile{DirectoryPart(where.path) + NarrowPath(entry.cFileName), where.directory,
                          attributes, true, *expected});
    return Outcome{};
  }
  if (!DeleteFileW(path.c_str())) return HostFailure(FileStep::kErase);
  if (!link) {
    NoteErased(ErasedFile{
        DirectoryPart(where.path) + NarrowPath(entry.cFileName), where.directory, attributes, false, {}});
  }
  return Outcome{};
}

// The rename writes through in its one step: no sync of the directory
// follows it that could fail on its own.
std::optional<UnsyncedRename> TakeUnsyncedRename() { return std::nullopt; }

Outcome RenameFile(std::string_view oldDosPath, std::string_view newDosPath, const FileIdentity* expected) {
  const HostPath from = ResolveDosPath(oldDosPath);
  if (!from.directoryFound) return Failure(dos_code::kPathNotFound);
  const std::wstring fromPath = WidePath(from.path);
  FileIdentity standing;
  if (expected != nullptr && expected->known &&
      (!IdentityAt(fromPath, standing) || !(standing == *expected))) {
    return Failure(dos_code::kAccessDenied);
  }
  const DWORD fromAttributes = GetFileAttributesW(fromPath.c_str());
  if (fromAttributes == INVALID_FILE_ATTRIBUTES) return HostFailure(FileStep::kRename);
  const HostPath to = ResolveDosPath(newDosPath);
  if (!to.directoryFound) return Failure(dos_code::kPathNotFound);

  std::string target = to.path;
  const ErasedFile* erased = FindErased(to);
  if (erased != nullptr) {
    const bool plainFile = (fromAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (plainFile) {
      const DWORD kept = fromAttributes & kSettableAttributes & ~kTakenAttributes;
      DWORD attributes = kept | (erased->attributes & kTakenAttributes);
      if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
      const DWORD now = fromAttributes & kSettableAttributes;
      if (attributes != (now == 0 ? FILE_ATTRIBUTE_NORMAL : now) &&
          !SetFileAttributesW(fromPath.c_str(), attributes)) {
        return HostFailure(FileStep::kRename);
      }
    }
    target = erased->path;
  }

  // Without MOVEFILE_REPLACE_EXISTING an existing file is never replaced;
  // with it, the erased file is replaced in one step once it is checked to
  // be still the one the run opened.
  DWORD how = MOVEFILE_WRITE_THROUGH;
  if (erased != nullptr && erased->pending) {
    FileIdentity standing;
    if (!IdentityAt(WidePath(target), standing)) return HostFailure(FileStep::kRename);
    if (!(standing == erased->identity)) return Failure(dos_code::kAccessDenied);
    how |= MOVEFILE_REPLACE_EXISTING;
  }
  if (!MoveFileExW(fromPath.c_str(), WidePath(target).c_str(), how)) {
    return HostFailure(FileStep::kRename);
  }
  if (erased != nullptr) ForgetErased(erased);
  if (expected != nullptr) {
    std::erase_if(MadeFiles(), [&](const MadeFile& made) { return made.identity == *expected; });
  }
  return Outcome{};
}

Outcome PutLeftoverInPlace(std::string_view tmpDosPath, std::string_view dosPath,
                           std::string_view keptDosPath, bool* inPlace) {
  if (inPlace != nullptr) *inPlace = false;
  const HostPath from = ResolveDosPath(tmpDosPath);
  const HostPath to = ResolveDosPath(dosPath);
  const HostPath kept = ResolveDosPath(keptDosPath);
  if (!from.directoryFound || !to.directoryFound || !kept.directoryFound) {
    return Failure(dos_code::kPathNotFound);
  }
  const std::wstring fromPath = WidePath(from.path);
  const DWORD fromAttributes = GetFileAttributesW(fromPath.c_str());
  if (fromAttributes == INVALID_FILE_ATTRIBUTES) return HostFailure(FileStep::kRename);
  if ((fromAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return Failure(dos_code::kAccessDenied);
  }
  FileIdentity renamed;
  const bool identified = IdentityAt(fromPath, renamed);
  // The name is missing, or nothing is done (MoveFileEx without replace
  // would refuse it too; this says so before anything moves).
  if (GetFileAttributesW(WidePath(to.path).c_str()) != INVALID_FILE_ATTRIBUTES) {
    return Failure(dos_code::kAccessDenied, ERROR_ALREADY_EXISTS);
  }
  // The kept file, as its directory spells it.
  const std::wstring keptPath = WidePath(kept.path);
  std::string keptName;
  const bool keptThere = EntryNameAt(keptPath, keptName);
  if (!keptThere && GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND) {
    return HostFailure(FileStep::kRename);
  }
  std::string target = to.path;
  if (keptThere) {
    const DWORD keptAttributes = GetFileAttributesW(keptPath.c_str());
    if (keptAttributes == INVALID_FILE_ATTRIBUTES) return HostFailure(FileStep::kRename);
    if ((keptAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Failure(dos_code::kAccessDenied);
    const std::string given = to.path.substr(DirectoryPart(to.path).size());
    target = DirectoryPart(to.path) + NameBesideKept(keptName, given);
  }
  // Without MOVEFILE_REPLACE_EXISTING nothing is replaced; write-through
  // makes the new name durable before the kept file goes.
  if (!MoveFileExW(fromPath.c_str(), WidePath(target).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return HostFailure(FileStep::kRename);
  }
  if (inPlace != nullptr) *inPlace = true;
  if (identified) {
    std::erase_if(MadeFiles(), [&](const MadeFile& made) { return made.identity == renamed; });
  }
  if (keptThere && !DeleteFileW(keptPath.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    return HostFailure(FileStep::kRename);
  }
  return Outcome{};
}

namespace {

// Removes a temporary file this run made, while its path still leads to
// it, with one line on standard error.
void RemoveUnfinished(const MadeFile& made) {
  const std::wstring path = WidePath(made.path);
  FileIdentity standing;
  if (!IdentityAt(path, standing) || !(standing == made.identity)) return;
  if (DeleteFileW(path.c_str())) {
    WriteDiagnostic(made.path + ", which this run made and could not finish, is removed");
  }
}

// The account that owns a file, as "DOMAIN\name"; empty where it cannot be had.
std::string OwnerOf(const std::wstring& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                            nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return std::string();
  }
  wchar_t name[256], domain[256];
  DWORD nameSize = 256, domainSize = 256;
  SID_NAME_USE use;
  std::string text;
  if (owner != nullptr && LookupAccountSidW(nullptr, owner, name, &nameSize, domain, &domainSize, &use)) {
    text = (domainSize > 0 ? NarrowPath(domain) + "\\" : std::string()) + NarrowPath(name);
  }
  LocalFree(descriptor);
  return text;
}

}  // namespace

void RemoveUnfinishedTemporaryFiles() {
  for (const MadeFile& made : MadeFiles()) RemoveUnfinished(made);
  MadeFiles().clear();
}

void RemoveUnfinishedTemporaryFile(const FileIdentity& identity) {
  auto& made = MadeFiles();
  const auto found =
      std::find_if(made.begin(), made.end(), [&](const MadeFile& each) { return each.identity == identity; });
  if (found == made.end()) return;
  RemoveUnfinished(*found);
  made.erase(found);
}

UseOfFile LookForOtherUsers(std::string_view dosPath) {
  const HostPath where = ResolveDosPath(dosPath);
  if (!where.directoryFound) return UseOfFile{};
  // Opened sharing nothing: refused while any other handle has the file
  // open for reading, writing or deleting.
  const HANDLE handle = CreateFileW(WidePath(where.path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_SHARING_VIOLATION ? UseOfFile{FileUse::kInUse, ERROR_SHARING_VIOLATION}
                                                     : UseOfFile{};
  }
  CloseHandle(handle);
  return UseOfFile{};
}

StandingEntry LookAtEntry(std::string_view dosPath) {
  const HostPath where = ResolveDosPath(dosPath);
  StandingEntry entry;
  WIN32_FILE_ATTRIBUTE_DATA data;
  const std::wstring path = WidePath(where.path);
  if (!where.directoryFound) return entry;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
      entry.hostError = static_cast<int>(error);
    return entry;
  }
  using Kind = StandingEntry::Kind;
  const DWORD attributes = data.dwFileAttributes;
  entry.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? Kind::kLink
               : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? Kind::kDirectory
               : (attributes & FILE_ATTRIBUTE_READONLY) != 0    ? Kind::kReadOnlyFile
                                                                : Kind::kFile;
  entry.what = entry.kind == Kind::kLink ? "a link" : entry.kind == Kind::kDirectory ? "a directory" : "";
  if (!EntryNameAt(path, entry.name)) entry.name = where.path.substr(DirectoryPart(where.path).size());
  entry.links = 1;
  BY_HANDLE_FILE_INFORMATION info;
  if (EntryInformationAt(path, info)) {
    entry.identity = IdentityOf(info);
    entry.links = info.nNumberOfLinks;
  }
  entry.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  if (entry.kind == Kind::kFile && entry.links == 1) entry.freed = entry.size;
  entry.owner = OwnerOf(path);
  return entry;
}

Outcome EraseAllowed(std::string_view dosPath) {
  const HostPath where = ResolveDosPath(dosPath);
  if (!where.directoryFound) return Failure(dos_code::kPathNotFound);
  const DWORD attributes = GetFileAttributesW(WidePath(where.path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return HostFailure(FileStep::kErase);
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      (!link && (attributes & FILE_ATTRIBUTE_READONLY) != 0)) {
    return Failure(dos_code::kAccessDenied);
  }
  return Outcome{};
}

bool DirectoryFound(std::string_view dosDirectory) {
  const HostPath where = ResolveDosPath(dosDirectory);
  if (!where.directoryFound) return false;
  const DWORD attributes = GetFileAttributesW(WidePath(where.path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int DirectoryOpenError(std::string_view dosDirectory) {
  const HostPath where = ResolveDosPath(dosDirectory);
  if (!where.directoryFound) return 0;
  if (GetFileAttributesW(WidePath(where.path).c_str()) != INVALID_FILE_ATTRIBUTES) return 0;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : static_cast<int>(error);
}

}  // namespace host
