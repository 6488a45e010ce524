/*
 * Reads a gzip-compressed tar from memory and writes it, entry by entry, below a given directory.
 * Each entry's name and kind are checked first; directories and files are then made at once, while
 * links are only noted until the last entry has been read. The entries must share their first
 * step, which names the returned item.
 */
#include "updater/archive.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include "base/handle.h"
#include "base/text.h"
#include "base/wait.h"

namespace orvana {
namespace {

using Steps = std::vector<std::string_view>;

// Drops empty and "." steps, so that "./App//x" and "App/x" both give App, x. A ".." is kept for
// the callers to judge.
Steps steps_of(std::string_view path) {
  Steps steps = split(path, '/');
  std::erase_if(steps, [](std::string_view step) { return step.empty() || step == "."; });
  return steps;
}

bool is_parent(std::string_view step) {
  return step == "..";
}

// A link may climb through the real directories above it, and then only descend: after a name,
// which may be another link, there is no telling where ".." leads.
bool link_stays_inside(const Steps& link, std::string_view target) {
  const Steps steps = steps_of(target);
  const auto descent = std::ranges::find_if_not(steps, is_parent);
  const auto climbs = static_cast<size_t>(descent - steps.begin());
  // A link at App/a/b has three steps and may climb once: "../x" is App/x, and 1 + 2 <= 3.
  // "../../x" would leave App, and 2 + 2 is too many. A link that is itself the top-level item has
  // one step and is refused.
  return !target.starts_with('/') && std::none_of(descent, steps.end(), is_parent) &&
         climbs + 2 <= link.size();
}

// libarchive answers null for a text that it does not have, and a string_view must not be built
// from null.
std::string_view text_of(const char* text) {
  return text ? text : "";
}

template <typename T>
Result<T> written(IoResult<T> outcome, const Path& path) {
  return std::move(outcome).context("写入更新文件失败 ({}): {}", path);
}

class Unpacker {
 public:
  Unpacker(FileSystem& files, const Path& directory, uint64_t max_bytes, std::stop_token stop)
      : files_(files), directory_(directory), remaining_(max_bytes), stop_(std::move(stop)) {}

  Result<Path> unpack(std::string_view package) {
    archive_read_support_filter_gzip(reader_.get());
    archive_read_support_format_tar(reader_.get());
    if (archive_read_open_memory(reader_.get(), package.data(), package.size()) != ARCHIVE_OK) {
      return damaged();
    }
    archive_entry* entry = nullptr;
    for (int status = 0;
         (status = archive_read_next_header(reader_.get(), &entry)) != ARCHIVE_EOF;) {
      // It warns of a name that the locale cannot spell, and hands on its bytes.
      if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return damaged();
      // The reader owns the entry and reuses it for the next header, so `add` copies the names
      // that it keeps.
      TRY(add(entry));
    }
    if (item_.empty()) return fail("更新包是空的");
    // Last, so that nothing is ever written through one.
    for (const auto& [path, target] : links_) TRY(written(files_.create_link(path, target), path));
    return directory_ / item_;
  }

 private:
  std::unexpected<std::string> damaged() const {
    return fail("更新包已损坏: {}", to_valid_utf8(text_of(archive_error_string(reader_.get()))));
  }

  Result<> add(archive_entry* entry) {
    const std::string_view name = text_of(archive_entry_pathname(entry));
    const auto refuse = [&] { return fail("更新包含有不安全的条目，已阻止更新：{}", Path(name)); };
    const Steps steps = steps_of(name);
    // A hard link can carry the type of a plain file. Kind 0 matches none of the accepted types,
    // so it ends in the refusal below.
    const auto kind = archive_entry_hardlink(entry) ? 0 : archive_entry_filetype(entry);
    if (name.starts_with('/') || std::ranges::any_of(steps, is_parent)) return refuse();
    // A tar of a whole folder may start with "./", which leaves no steps and is passed over. Only
    // a directory may be named so.
    if (steps.empty()) return kind == AE_IFDIR ? Result<>() : refuse();
    if (item_.empty()) item_ = steps.front();
    if (steps.front() != item_) return refuse();

    Path path = directory_;
    for (const std::string_view step : steps) path /= step;
    // A file may come without an entry for its directory, so the parent is made for it here.
    const Path directory = kind == AE_IFDIR ? path : path.parent_path();
    TRY(written(files_.create_directories(directory), directory));
    if (kind == AE_IFDIR) return {};
    if (kind == AE_IFREG) return add_file(path, archive_entry_perm(entry));
    const std::string_view target = text_of(archive_entry_symlink(entry));
    if (kind != AE_IFLNK || !link_stays_inside(steps, target)) return refuse();
    links_.emplace_back(std::move(path), target);
    return {};
  }

  Result<> add_file(const Path& path, mode_t permissions) {
    // Only the owner has access until the content is complete; the final permissions are set last.
    OutputFile file = TRY(written(files_.create_file(path, Access::kOwnerOnly), path));
    char buffer[64 * 1024];
    while (const la_ssize_t count = archive_read_data(reader_.get(), buffer, sizeof buffer)) {
      if (count < 0) return damaged();
      if (stop_.stop_requested()) return std::unexpected(error_text(WaitError::kStopped));
      // Compared before the subtraction, as the unsigned remainder would wrap: with 10000 bytes
      // left, a piece of 65536 fails here, while one of exactly 10000 still fits.
      if (std::cmp_greater(count, remaining_)) return fail("更新包解压后过大，已阻止更新");
      remaining_ -= count;
      TRY(written(file.append({buffer, static_cast<size_t>(count)}), path));
    }
    TRY(written(file.sync(), path));
    // Of the archive's permissions only the question of execution counts: 0700 becomes 0755, 0600
    // becomes 0644, and a set-user-id bit is lost.
    return written(files_.set_permissions(path, permissions & 0111 ? 0755 : 0644), path);
  }

  FileSystem& files_;
  const Path& directory_;
  // One budget for all files together, not for each.
  uint64_t remaining_;
  const std::stop_token stop_;
  const Handle<archive, archive_read_free> reader_{archive_read_new()};
  std::string item_;
  std::vector<std::pair<Path, Path>> links_;
};

}  // namespace

Result<Path> unpack_update(FileSystem& files, std::string_view package, const Path& directory,
                           uint64_t max_bytes, std::stop_token stop) {
  return Unpacker(files, directory, max_bytes, std::move(stop)).unpack(package);
}

}  // namespace orvana
