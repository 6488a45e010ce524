/*
 * Carries out file operations through POSIX calls and `std::filesystem`, and returns their
 * failures as error codes. A path is checked for NULs by `system_path` before the system sees it,
 * and files to be read or written are opened by `open_path`, whose descriptor closes itself on
 * every way out. `check` turns a call's outcome into a result, and `TRY` hands a failure on to the
 * caller. `write` flushes the file but not its directory, so a caller that needs a new name to
 * last must call `sync_directory` as well.
 */
#include "base/file_system.h"

#include <algorithm>
#include <cerrno>
#include <ranges>

#include <fcntl.h>
#include <sys/stat.h>

#include "base/text.h"

namespace orvana {
namespace {

std::unexpected<std::error_code> failure(std::errc error) {
  return std::unexpected(std::make_error_code(error));
}

IoResult<const char*> system_path(const Path& path) {
  // `c_str` would end at the NUL for the system, and the call would act on another, shorter path.
  // The pointer returned belongs to `path` and must not outlive it.
  if (path.native().contains('\0')) return failure(std::errc::invalid_argument);
  return path.c_str();
}

// For calls that return 0 on success. It reads `errno`, so no other call may come between the two.
IoResult<> check(int status) {
  if (status != 0) return last_system_error();
  return {};
}

IoResult<> check(std::error_code error) {
  if (error) return std::unexpected(error);
  return {};
}

// Opening a pipe that stands in a file's place would otherwise wait for its other end.
IoResult<Descriptor> open_path(const Path& path, int flags, mode_t mode = 0) {
  Descriptor file(::open(TRY(system_path(path)), flags | O_CLOEXEC | O_NONBLOCK, mode));
  if (!file) return last_system_error();
  return file;
}

FileStatus::Kind kind_of(mode_t mode) {
  using enum FileStatus::Kind;
  return S_ISREG(mode) ? kFile : S_ISDIR(mode) ? kDirectory : S_ISLNK(mode) ? kLink : kOther;
}

std::chrono::nanoseconds modification_time(const struct stat& info) {
  // A file can be dated beyond the 292 years that nanoseconds reach.
  constexpr int64_t kLimit = INT64_MAX / 1'000'000'000 - 1;
  // The limit is 9,223,372,035 seconds, one less than fits, which leaves room for the nanoseconds
  // added here.
  return std::chrono::seconds(std::clamp<int64_t>(info.st_mtim.tv_sec, -kLimit, kLimit)) +
         std::chrono::nanoseconds(info.st_mtim.tv_nsec);
}

FileStatus status_of(const struct stat& info) {
  // The mask drops the file type, which `kind` carries, and keeps the set-ID and sticky bits with
  // the permissions.
  return {.kind = kind_of(info.st_mode),
          .permissions = static_cast<mode_t>(info.st_mode & 07777),
          .size = static_cast<uint64_t>(info.st_size),
          .modified = modification_time(info)};
}

mode_t file_mode(Access access) {
  return access == Access::kOwnerOnly ? 0600 : 0666;
}

mode_t directory_mode(Access access) {
  return access == Access::kOwnerOnly ? 0700 : 0777;
}

}  // namespace

std::string path_text(const Path& path) {
  return to_valid_utf8(path.native());
}

std::unexpected<std::error_code> last_system_error() {
  return std::unexpected(std::error_code(errno, std::generic_category()));
}

IoResult<> OutputFile::append(std::string_view bytes) {
  // One `write` may take only part of the bytes, and an interrupted one is tried again. After a
  // failure, what was written before it stays in the file.
  while (!bytes.empty()) {
    const ssize_t count = ::write(file_.get(), bytes.data(), bytes.size());
    if (count < 0 && errno != EINTR) return last_system_error();
    if (count > 0) bytes.remove_prefix(count);
  }
  return {};
}

IoResult<> OutputFile::sync() {
  return check(::fsync(file_.get()));
}

IoResult<std::optional<DirectoryReader::Entry>> DirectoryReader::next() {
  for (;;) {
    // `readdir` returns null both at the end and on an error, and only `errno` tells them apart.
    // It leaves `errno` alone at the end, so an old value would look like a failure.
    errno = 0;
    const dirent* found = ::readdir(directory_.get());
    if (!found && errno != 0) return last_system_error();
    if (!found) return std::nullopt;

    Entry entry{.name = found->d_name, .kind = kind_of(DTTOIF(found->d_type))};
    if (entry.name == "." || entry.name == "..") continue;
    // Not every file system tells the kind along with the name.
    if (found->d_type == DT_UNKNOWN) {
      // If this fails, as when the entry has just been removed, the entry is still returned, as
      // `kOther`.
      if (const auto known = status(entry.name)) entry.kind = known->kind;
    }
    return entry;
  }
}

IoResult<FileStatus> DirectoryReader::status(const std::string& name) const {
  const int directory = ::dirfd(directory_.get());
  if (directory < 0) return last_system_error();
  struct stat info{};
  // The name is looked up from the open directory, so renaming that directory during a walk does
  // not lead elsewhere.
  TRY(check(::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW)));
  return status_of(info);
}

IoResult<FileStatus> FileSystem::status(const Path& path, Links links) {
  const char* name = TRY(system_path(path));
  struct stat info{};
  TRY(check(links == Links::kFollow ? ::stat(name, &info) : ::lstat(name, &info)));
  return status_of(info);
}

bool FileSystem::leads_to(const Path& path, FileStatus::Kind kind) {
  // Any failure to read the status counts as no, not just a missing path.
  const auto found = status(path, Links::kFollow);
  return found && found->kind == kind;
}

IoResult<std::string> FileSystem::read_prefix(const Path& path, size_t limit, Links links) {
  const Descriptor file = TRY(open_path(path, O_RDONLY | (links == Links::kKeep ? O_NOFOLLOW : 0)));
  struct stat info{};
  // Asks the descriptor, not the path, so the file checked is the one read even if the name is
  // replaced meanwhile.
  TRY(check(::fstat(file.get(), &info)));
  if (S_ISDIR(info.st_mode)) return failure(std::errc::is_a_directory);
  if (!S_ISREG(info.st_mode)) return failure(std::errc::invalid_argument);

  std::string bytes;
  // The size is only a hint for the allocation. The file may grow or shrink meanwhile, so the loop
  // goes by what `read` returns.
  bytes.reserve(std::min<uint64_t>(info.st_size, limit));
  char buffer[64 * 1024];
  // At the limit this asks for 0 bytes, gets 0 and ends. With a limit of 100,000 and full reads,
  // it asks for 65,536, then 34,464, then 0.
  while (const ssize_t count =
             ::read(file.get(), buffer, std::min(sizeof buffer, limit - bytes.size()))) {
    if (count < 0 && errno != EINTR) return last_system_error();
    if (count > 0) bytes.append(buffer, count);
  }
  return bytes;
}

IoResult<std::vector<std::string>> FileSystem::list(const Path& directory) {
  // The qualified name calls this class's own version, even where a subclass overrides
  // `open_directory`.
  DirectoryReader reader = TRY(FileSystem::open_directory(directory));
  std::vector<std::string> names;
  while (auto entry = TRY(reader.next())) names.push_back(std::move(entry->name));
  return names;
}

IoResult<DirectoryReader> FileSystem::open_directory(const Path& directory) {
  DIR* opened = ::opendir(TRY(system_path(directory)));
  if (!opened) return last_system_error();
  return DirectoryReader(opened);
}

IoResult<Path> FileSystem::canonical(const Path& path) {
  std::error_code error;
  Path resolved = std::filesystem::canonical(TRY(system_path(path)), error);
  TRY(check(error));
  return resolved;
}

IoResult<> FileSystem::write(const Path& path, std::string_view bytes, Access access) {
  // Opening empties a file that was there, so a failure after this leaves it empty or partly
  // written, not as it was.
  Descriptor opened =
      TRY(open_path(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, file_mode(access)));
  // A file that existed already has kept its mode.
  if (access == Access::kOwnerOnly) TRY(check(::fchmod(opened.get(), file_mode(access))));
  OutputFile file(std::move(opened));
  TRY(file.append(bytes));
  return file.sync();
}

IoResult<OutputFile> FileSystem::create_file(const Path& path, Access access) {
  return OutputFile(TRY(open_path(path, O_WRONLY | O_CREAT | O_EXCL, file_mode(access))));
}

IoResult<> FileSystem::create_link(const Path& path, const Path& target) {
  // `symlink` takes the target first. The target is stored as text and need not exist.
  return check(::symlink(TRY(system_path(target)), TRY(system_path(path))));
}

IoResult<> FileSystem::set_permissions(const Path& path, mode_t permissions) {
  return check(::chmod(TRY(system_path(path)), permissions));
}

IoResult<> FileSystem::rename(const Path& from, const Path& to) {
  return check(::rename(TRY(system_path(from)), TRY(system_path(to))));
}

IoResult<> FileSystem::sync_directory(const Path& directory) {
  // The parent of a bare name such as "notes.txt" is an empty path, which stands for the current
  // directory.
  auto opened = open_path(directory.empty() ? "." : directory, O_DIRECTORY);
  // A directory can be writable without being readable, and there is then no way to flush it.
  if (!opened && opened.error() == std::errc::permission_denied) return {};
  const Descriptor file = TRY(std::move(opened));
  // Some network file systems cannot flush a directory, and need not.
  if (::fsync(file.get()) != 0 && errno != EINVAL && errno != ENOTSUP) return last_system_error();
  return {};
}

IoResult<> FileSystem::create_directory(const Path& path, Access access) {
  return check(::mkdir(TRY(system_path(path)), directory_mode(access)));
}

IoResult<> FileSystem::create_directories(const Path& path, Access access) {
  // The missing ones, from the deepest up.
  std::vector<Path> missing;
  // For "a/b/c" where only "a" exists, this collects "a/b/c" and "a/b" and stops at "a". A
  // relative path with nothing there ends at the empty parent.
  for (Path chain = path; !chain.empty(); chain = chain.parent_path()) {
    const auto found = FileSystem::status(chain, Links::kFollow);
    if (found && found->kind == FileStatus::Kind::kDirectory) break;
    // Found before anything is created, so a file in the chain leaves no directories behind.
    if (found) return failure(std::errc::not_a_directory);
    if (!is_not_found(found)) return std::unexpected(found.error());
    missing.push_back(chain);
    // The root is its own parent, and the loop would not end there without this.
    if (chain == chain.parent_path()) break;
  }
  // Reversed, so that each parent exists before its child. A failure part way leaves the
  // directories already made.
  for (const Path& directory : missing | std::views::reverse) {
    // Another process may be making the same one.
    if (::mkdir(directory.c_str(), directory_mode(access)) != 0 && errno != EEXIST) {
      return last_system_error();
    }
  }
  return {};
}

IoResult<> FileSystem::remove_file(const Path& path) {
  // Given a symbolic link, `unlink` removes the link and leaves its target.
  return check(::unlink(TRY(system_path(path))));
}

IoResult<> FileSystem::remove_directory(const Path& path) {
  return check(::rmdir(TRY(system_path(path))));
}

IoResult<> FileSystem::remove_all(const Path& path) {
  std::error_code error;
  std::filesystem::remove_all(TRY(system_path(path)), error);
  return check(error);
}

}  // namespace orvana
