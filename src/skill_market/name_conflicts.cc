/*
 * Decides whether a skill may be installed at a path without clashing with another. The records
 * are compared first, then the names in the target's parent directory, and last the names that the
 * skills there declare in their own files. That last search also follows links and nested
 * collections, with limits on entries and depth. Reaching a limit is a failure, because an
 * unfinished search cannot rule out a conflict.
 */
#include "skill_market/name_conflicts.h"

#include <set>

#include "base/text.h"
#include "os/platform.h"
#include "skill_market/frontmatter.h"

namespace orvana {
namespace {

using enum FileStatus::Kind;

constexpr size_t kMaxEntries = 8192;
constexpr size_t kMaxDepth = 64;

// The skills that are there already are anyone's work, and are read as leniently as can be.
std::optional<std::string> declared_name(FileSystem& files, const Path& skill_file) {
  if (!files.is_file(skill_file)) return std::nullopt;
  // The extra byte tells a file of exactly 1 MiB, which is read, from a longer one, which counts
  // as having no name.
  const auto text = files.read_prefix(skill_file, kMaxSkillTextBytes + 1);
  if (!text || text->size() > kMaxSkillTextBytes || find_invalid_utf8(*text)) return std::nullopt;
  if (const auto strict = frontmatter(*text)) return strict->name;
  return extract_frontmatter_name_lenient(*text);
}

// The canonical path of the directory that an entry is or links to, if any.
Result<std::optional<Path>> resolve_directory(FileSystem& files, const Path& entry) {
  const FileStatus::Kind kind = TRY(files.status(entry, Links::kKeep).context("{}")).kind;
  if (kind == kDirectory) return TRY(files.canonical(entry).context("无法检查已有技能目录: {}"));
  if (kind != kLink) return std::nullopt;

  auto resolved = files.canonical(entry);
  // A link whose target is gone leads to no skill, and must not block an install.
  if (is_not_found(resolved)) return std::nullopt;
  Path target = TRY(std::move(resolved).context("无法检查已有链接技能名称: {}"));
  const FileStatus status =
      TRY(files.status(target, Links::kFollow).context("无法检查已有链接技能: {}"));
  if (status.kind != kDirectory) return std::nullopt;
  return target;
}

// Looks for a skill of one name through links and collections, which are directories of skills.
class NameSearch {
 public:
  // The root counts as visited from the start, so a link back to it is not searched again.
  NameSearch(FileSystem& files, const Path& root, std::string name)
      : files_(files), name_(std::move(name)), visited_{root} {}

  Result<> add(Path path, size_t depth) {
    if (waiting_.size() == kMaxEntries) return fail("现有技能目录项目过多，无法完成名称冲突检查");
    waiting_.push_back({std::move(path), depth});
    return {};
  }

  Result<> run() {
    for (size_t examined = 0; !waiting_.empty(); ++examined) {
      // Moved out, not referred to: the entry is popped at once, and `examine` may grow the
      // vector.
      const Entry entry = std::move(waiting_.back());
      waiting_.pop_back();
      if (examined == kMaxEntries || entry.depth > kMaxDepth) {
        return fail("现有技能目录过大或过深，无法完成名称冲突检查");
      }
      const auto directory = TRY(resolve_directory(files_, entry.path));
      // The set holds canonical paths, so a directory reached through two links is examined once,
      // and a cycle of links ends.
      if (directory && visited_.insert(*directory).second) TRY(examine(*directory, entry.depth));
    }
    return {};
  }

 private:
  struct Entry {
    Path path;
    size_t depth;
  };

  Result<> examine(const Path& directory, size_t depth) {
    // The link itself is looked at, so a broken link named SKILL.md still marks a skill and not a
    // collection. A skill's subdirectories are not searched.
    auto status = files_.status(directory / kSkillFile, Links::kKeep);
    if (is_not_found(status)) {
      const auto names = TRY(files_.list(directory).context("无法检查技能集合目录: {}"));
      for (const std::string& name : names) TRY(add(directory / name, depth + 1));
      return {};
    }
    TRY(std::move(status).context("无法检查现有技能名称: {}"));
    const auto name = declared_name(files_, directory / kSkillFile);
    if (name && equals_ignoring_ascii_case(*name, name_)) {
      return fail("目标目录中另一个技能已使用相同 name，不能重复安装");
    }
    return {};
  }

  FileSystem& files_;
  const std::string name_;
  std::set<Path> visited_;
  std::vector<Entry> waiting_;
};

}  // namespace

Result<> check_conflicts(FileSystem& files, const Path& install_path,
                         const std::vector<Record>& records,
                         const std::optional<std::string>& update_id, const Path& ignored) {
  const std::string place = comparable_path(install_path.native());
  for (const Record& record : records) {
    // For a new install `update_id` is empty and equals no id, so every record is compared.
    if (record.installed.id != update_id && comparable_path(record.path().native()) == place) {
      return fail("此目标已有同名技能的管理记录，请先处理原安装");
    }
  }

  const Path root = install_path.parent_path();
  const std::string name = install_path.filename();
  NameSearch search(files, root, name);
  const auto entries = TRY(files.list(root).context("读取安装目标失败: {}"));
  for (const std::string& entry : entries) {
    // The installer's own leftovers are no skills.
    if (root / entry == ignored || is_leftover_name(entry) || (update_id && entry == name)) {
      continue;
    }
    if (equals_ignoring_ascii_case(entry, name)) {
      return fail("安装目录已存在（含大小写同名），不能覆盖");
    }
    TRY(search.add(root / entry, 1));
  }
  return search.run();
}

}  // namespace orvana
