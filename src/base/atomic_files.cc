#include "base/atomic_files.h"

#include <unistd.h>

#include "base/clock.h"
#include "base/text.h"

namespace orvana {
namespace {

// The mode that the new file takes from the one that it replaces, if any.
Result<std::optional<mode_t>> kept_permissions(FileSystem& files, const Path& path, Access access) {
  if (access == Access::kOwnerOnly) return std::nullopt;
  auto found = files.status(path, Links::kKeep);
  if (is_not_found(found)) return std::nullopt;
  const FileStatus status = TRY(std::move(found).context("读取文件状态失败 ({}): {}", path));
  if (status.kind != FileStatus::Kind::kFile) return std::nullopt;
  return status.permissions;
}

Result<Written> write_and_rename(FileSystem& files, const Path& temporary, const Path& path,
                                 std::string_view bytes, Access access) {
  const auto permissions = TRY(kept_permissions(files, path, access));
  TRY(files.write(temporary, bytes, access).context("写入临时文件失败 ({}): {}", path));
  if (permissions) {
    TRY(files.set_permissions(temporary, *permissions).context("设置文件权限失败 ({}): {}", path));
  }
  return rename_and_flush(files, temporary, path).context("原子替换文件失败 ({}): {}", path);
}

Written flushed_or_not(FileSystem& files, const Path& directory) {
  auto flushed = files.sync_directory(directory);
  if (flushed) return {};
  return {fmt::format("同步目录失败 ({}): {}", directory, error_text(flushed.error()))};
}

// Whether a regular file is there. Anything else in its place is an error.
Result<bool> regular_file_exists(FileSystem& files, const Path& path) {
  auto found = files.status(path, Links::kFollow);
  if (is_not_found(found)) return false;
  const FileStatus status = TRY(std::move(found).context("读取文件状态失败 ({}): {}", path));
  if (status.kind != FileStatus::Kind::kFile) return fail("路径不是普通文件：{}", path);
  return true;
}

// The process that `temporary_path_for` gave this name for, if it did.
std::optional<int64_t> temporary_file_owner(std::string_view name) {
  const size_t marker = name.rfind(".tmp-");
  if (!name.starts_with('.') || marker == std::string_view::npos || marker == 0)
    return std::nullopt;
  const auto numbers = split(name.substr(marker + 5), '-');
  if (numbers.size() != 3) return std::nullopt;
  for (const std::string_view number : numbers) {
    if (number.empty() || number.starts_with('+') || !parse_unsigned(number)) return std::nullopt;
  }
  const uint64_t process = *parse_unsigned(numbers[0]);
  if (process > INT64_MAX) return std::nullopt;
  return static_cast<int64_t>(process);
}

}  // namespace

void remove_leftover_temporary_files(FileSystem& files, const Path& directory,
                                     const std::function<bool(int64_t process)>& is_running) {
  const auto names = files.list(directory);
  if (!names) return;
  for (const std::string& name : *names) {
    const auto owner = temporary_file_owner(name);
    if (!owner || *owner == ::getpid() || is_running(*owner)) continue;
    const auto status = files.status(directory / name, Links::kKeep);
    if (status && status->kind == FileStatus::Kind::kFile) {
      files.remove_file(directory / name).ignore();
    }
  }
}

Path temporary_path_for(const Path& path) {
  std::string name = path.filename();
  if (name.empty() || find_invalid_utf8(name)) name = "codex";
  return path.parent_path() / fmt::format(".{}.tmp-{}-{}-{}", name, ::getpid(),
                                          unix_timestamp_secs(), ATOMIC_WRITE_SEQ++);
}

Result<Written> atomic_write_bytes_with_mode(FileSystem& files, const Path& path,
                                             std::string_view bytes, Access access) {
  if (const Path parent = path.parent_path(); !parent.empty()) {
    TRY(files.create_directories(parent, access).context("创建目录失败 ({}): {}", parent));
  }
  const Path temporary = temporary_path_for(path);
  auto written = write_and_rename(files, temporary, path, bytes, access);
  if (!written) files.remove_file(temporary).ignore();
  return written;
}

Result<Written> rename_and_flush(FileSystem& files, const Path& from, const Path& to) {
  TRY(files.rename(from, to).context("{}"));
  return flushed_or_not(files, to.parent_path());
}

Result<> require_flushed(Result<Written> written) {
  const Written made = TRY(std::move(written));
  if (made.unflushed) return fail("{}", *made.unflushed);
  return {};
}

Result<FileContents> read_optional_file(FileSystem& files, const Path& path) {
  if (!TRY(regular_file_exists(files, path))) return std::nullopt;
  return TRY(files.read(path).context("读取文件失败 ({}): {}", path));
}

Result<Written> write_or_remove_file(FileSystem& files, const Path& path,
                                     const FileContents& contents, Access access) {
  if (contents) return atomic_write_bytes_with_mode(files, path, *contents, access);
  if (!TRY(regular_file_exists(files, path))) return Written{};
  TRY(files.remove_file(path).context("删除文件失败 ({}): {}", path));
  return flushed_or_not(files, path.parent_path());
}

Result<> set_owner_only_directory_permissions(FileSystem& files, const Path& path) {
  return files.set_permissions(path, 0700).context("设置敏感目录权限失败 ({}): {}", path);
}

}  // namespace orvana
