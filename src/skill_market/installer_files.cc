/*
 * Gives the installer file access in which a path is walked one component at a time and links are
 * refused. The walk starts at a configured folder, resolved once at construction, or else at "/".
 * `check_directory` does the walk, and directory lookups, renames and checked reads go through it
 * first. `read_within`, `hash_file`, `new_file` and `private_directory` do no walk themselves and
 * leave it to their caller.
 */
#include "skill_market/installer_files.h"

#include <algorithm>

#include <sys/stat.h>

#include "base/crypto.h"
#include "base/text.h"

namespace orvana {
namespace {

using enum FileStatus::Kind;

// On macOS these three are links into `/private`. `/var` becomes `/private/var` only if it
// resolves to exactly that; otherwise the path is returned unchanged and the walk judges it like
// any other.
Path follow_system_link(FileSystem& system, Path path) {
  if (path != "/var" && path != "/tmp" && path != "/etc") return path;
  Path target = "/private" / path.relative_path();
  return system.canonical(path).ok() == target ? target : path;
}

}  // namespace

InstallerFiles::InstallerFiles(FileSystem& system, ExclusiveRename rename,
                               const std::vector<Path>& own_folders)
    : system_(system), rename_(std::move(rename)) {
  for (const Path& folder : own_folders) {
    if (!folder.is_absolute()) continue;
    // A folder that is made later still counts: what is missing of it now is walked, and must then
    // be real directories, under the deepest ancestor that exists.
    const Path path = plain_path(folder);
    Path existing = path;
    // Climbs until something resolves, at the latest "/". For `/home/me/a/b` with only `/home/me`
    // present, `existing` ends as `/home/me` and `missing` becomes `a/b`.
    while (!system_.canonical(existing) && existing.has_relative_path()) {
      existing = existing.parent_path();
    }
    auto resolved = system_.canonical(existing);
    if (!resolved) continue;
    // The case for an empty `missing` is needed because the relative path between equal paths is
    // ".", which would be walked as a component.
    own_folders_.push_back(
        {.path = path,
         .resolved = std::move(resolved).take(),
         .missing = existing == path ? Path() : path.lexically_relative(existing)});
  }
  // Deepest folders first, so that of two nested ones the inner is matched.
  std::ranges::sort(own_folders_, std::greater(), [](const OwnFolder& folder) {
    return std::distance(folder.path.begin(), folder.path.end());
  });
}

std::pair<Path, Path> InstallerFiles::split_at_own_folder(const Path& path) const {
  for (const OwnFolder& folder : own_folders_) {
    // Compares whole components, so `/a/bc` is not inside `/a/b`. If `/a/b` was missing and `/a`
    // resolved to `/x`, then `/a/b/c` gives `/x` and `b/c`.
    const auto [in_folder, rest] = std::ranges::mismatch(folder.path, path);
    if (in_folder != folder.path.end()) continue;
    Path below = folder.missing;
    for (auto component = rest; component != path.end(); ++component) below /= *component;
    return {folder.resolved, below};
  }
  return {Path("/"), path.relative_path()};
}

Result<Path> InstallerFiles::directory(const Path& path, Missing missing) const {
  TRY(check_directory(path, missing));
  // Resolved only after the walk has passed, because afterwards a link could no longer be noticed.
  return system_.canonical(path).context("解析技能目录失败: {}");
}

Result<> InstallerFiles::check_directory(const Path& path, Missing missing) const {
  if (!path.is_absolute()) return fail("技能目录必须为绝对路径");
  if (std::find(path.begin(), path.end(), "..") != path.end()) {
    return fail("目录路径不能包含 . 或 ..");
  }
  // The walk would refuse it too, but only after it has created the directories that come first.
  if (path.native().contains('\0')) {
    return fail("无法检查技能目录: {}", error_text(make_error_code(std::errc::invalid_argument)));
  }

  auto [walked, below] = split_at_own_folder(plain_path(path));
  for (const Path& component : below) {
    walked = follow_system_link(system_, walked / component);
    auto status = system_.status(walked, Links::kKeep);
    // Missing directories are made as the walk reaches them, so each parent has been checked
    // before its child is created. Any other failure of `status` is reported below.
    if (is_not_found(status) && missing == Missing::kCreate) {
      TRY(private_directory(walked));
    } else if (TRY(std::move(status).context("无法检查技能目录: {}")).kind != kDirectory) {
      return fail("技能目录不能包含符号链接或非目录项目：{}", walked);
    }
  }
  return {};
}

Result<> InstallerFiles::private_directory(const Path& path) const {
  return system_.create_directory(path, Access::kOwnerOnly).context("创建技能暂存目录失败: {}");
}

Result<> InstallerFiles::rename_directory(const Path& from, const Path& to) const {
  TRY(check_directory(from, Missing::kRefuse));
  // Only the parent of `to` is checked, since `to` itself is not expected to exist yet.
  TRY(check_directory(to.parent_path(), Missing::kRefuse));
  return rename_(from, to).context("原子移动技能目录失败: {}");
}

Result<FileStatus> InstallerFiles::regular_status(const Path& path) const {
  TRY(check_directory(path.parent_path(), Missing::kRefuse));
  // `kKeep` examines a link itself instead of what it points to, so a link in the last component
  // fails the check on the kind.
  const FileStatus status = TRY(system_.status(path, Links::kKeep).context("读取技能文件失败: {}"));
  if (status.kind != kFile) return fail("技能文件不能是符号链接或特殊文件");
  return status;
}

Result<> InstallerFiles::check_opens(const Path& path) const {
  // Asking for zero bytes tests whether the file opens without reading its contents.
  TRY(system_.read_prefix(path, 0).context("打开技能文件失败: {}"));
  return {};
}

Result<> InstallerFiles::regular_file(const Path& path) const {
  TRY(regular_status(path));
  return check_opens(path);
}

Result<std::string> InstallerFiles::read_within(const Path& path, size_t limit) const {
  // One byte more than allowed is requested: with a limit of 10, getting 11 bytes proves the file
  // too large without reading the rest.
  auto bytes = system_.read_prefix(path, limit + 1);
  // Tells a file that does not open from one that fails while being read, so each gets its own
  // message.
  if (!bytes) TRY(check_opens(path));
  if (bytes && bytes->size() > limit) return fail("技能文件超过大小限制");
  return std::move(bytes).context("读取技能文件失败: {}");
}

Result<std::string> InstallerFiles::read_bytes(const Path& path, size_t limit) const {
  TRY(regular_status(path));
  return read_within(path, limit);
}

Result<std::string> InstallerFiles::read_text(const Path& path, size_t limit) const {
  std::string text = TRY(read_bytes(path, limit));
  if (find_invalid_utf8(text)) return fail("技能说明必须为 UTF-8 文本");
  return text;
}

Result<std::string> InstallerFiles::hash_file(const Path& path) const {
  return sha256_hex(TRY(read_within(path, kMaxPackageBytes)));
}

Result<OutputFile> InstallerFiles::new_file(const Path& path) const {
  return system_.create_file(path, Access::kOwnerOnly).context("创建技能文件失败: {}");
}

Result<> InstallerFiles::copy_file(const Path& source, const Path& destination,
                                   size_t limit) const {
  const FileStatus status = TRY(regular_status(source));
  const std::string bytes = TRY(read_within(source, limit));

  OutputFile file = TRY(new_file(destination));
  auto copied = file.append(bytes);
  // The old version is deleted once the record is saved, so the new one must be on the disk by
  // then.
  if (copied) copied = file.sync();
  // Of the source's permissions only the owner's execute bit carries over: a 0755 file becomes
  // 0700.
  if (copied && (status.permissions & S_IXUSR)) copied = system_.set_permissions(destination, 0700);
  if (!copied) {
    const auto written = read_bytes(destination, bytes.size());
    // Deletes the failed copy only if it is a beginning of the bytes meant for it. A file that is
    // longer or differs is someone else's content and stays.
    if (written && bytes.starts_with(*written)) system_.remove_file(destination).ignore();
  }
  return std::move(copied).context("复制技能文件失败: {}");
}

Result<std::string> path_string(const Path& path) {
  if (find_invalid_utf8(path.native())) return fail("路径必须为有效的 Unicode 文本");
  return path.native();
}

// Drops "." and the empty component of a trailing slash, so `/a/./b/` becomes `/a/b`. It keeps
// "..", which `check_directory` refuses beforehand.
Path plain_path(const Path& path) {
  Path plain = path.is_absolute() ? "/" : "";
  for (const Path& component : path.relative_path()) {
    if (!component.empty() && component != ".") plain /= component;
  }
  return plain;
}

}  // namespace orvana
