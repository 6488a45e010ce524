#include "base/atomic_files.h"

#include <unistd.h>

#include "base/clock.h"
#include "base/text.h"

namespace orvana {
namespace {

Result<> set_owner_only_permissions(FileSystem& files, const Path& path) {
  return files.set_permissions(path, 0600).context("设置敏感文件权限失败 ({}): {}", path);
}

Result<> write_and_rename(FileSystem& files, const Path& temporary, const Path& path,
                          std::string_view bytes, Access access) {
  TRY(files.write(temporary, bytes, access).context("写入临时文件失败: {}"));
  if (access == Access::kOwnerOnly) TRY(set_owner_only_permissions(files, temporary));
  return rename_and_flush(files, temporary, path).context("原子替换文件失败 ({}): {}", path);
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

Result<> atomic_write_bytes_with_mode(FileSystem& files, const Path& path, std::string_view bytes,
                                      Access access) {
  if (const Path parent = path.parent_path(); !parent.empty()) {
    TRY(files.create_directories(parent).context("创建目录失败 ({}): {}", parent));
  }
  const Path temporary = temporary_path_for(path);
  if (auto written = write_and_rename(files, temporary, path, bytes, access); !written) {
    files.remove_file(temporary).ignore();
    return written;
  }
  if (access == Access::kOwnerOnly) return set_owner_only_permissions(files, path);
  return {};
}

IoResult<> rename_and_flush(FileSystem& files, const Path& from, const Path& to) {
  TRY(files.rename(from, to));
  return files.sync_directory(to.parent_path());
}

Result<FileContents> read_optional_file(FileSystem& files, const Path& path) {
  if (!TRY(regular_file_exists(files, path))) return std::nullopt;
  return TRY(files.read(path).context("读取文件失败 ({}): {}", path));
}

Result<> write_or_remove_file(FileSystem& files, const Path& path, const FileContents& contents,
                              Access access) {
  if (contents) return atomic_write_bytes_with_mode(files, path, *contents, access);
  if (!TRY(regular_file_exists(files, path))) return {};
  auto removed = files.remove_file(path);
  if (removed) removed = files.sync_directory(path.parent_path());
  return std::move(removed).context("删除文件失败 ({}): {}", path);
}

Result<> set_owner_only_directory_permissions(FileSystem& files, const Path& path) {
  return files.set_permissions(path, 0700).context("设置敏感目录权限失败 ({}): {}", path);
}

}  // namespace orvana
