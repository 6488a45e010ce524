/*
 * Keeps the list of installed skills in one JSON file. Loading parses the text, then checks the
 * version, each record by itself, and the ids and paths across records; one bad record fails the
 * whole load, while an unfit leftover is just dropped. Saving writes a temporary file beside the
 * real one and renames it into place. The names of leftovers are both made and recognised here, so
 * the two functions must agree on their form.
 */
#include "skill_market/records_file.h"

#include <algorithm>
#include <set>

#include "base/crypto.h"
#include "base/text.h"
#include "os/platform.h"
#include "skill_market/package_paths.h"

namespace orvana {
namespace {

constexpr char kFileName[] = "skill-market.json";
constexpr size_t kMaxFileBytes = 16 * kMiB;
constexpr uint32_t kVersion = 1;

constexpr std::string_view kLeftoverPrefix = ".skill-";

struct Records {
  uint32_t version = kVersion;
  std::vector<Record> records;
  std::optional<std::vector<Leftover>> leftovers;

  static void fields(auto& self, auto&& field) {
    field("version", self.version);
    field("records", self.records);
    field("leftovers", self.leftovers, Absent::kOmitted);
  }
};

// Both paths must be absolute and already in plain form, lie in the same directory, and the first
// must bear a name as `leftover_path` makes it. With the target "/s/lint", a leftover in "/s" can
// pass, but one in "/t" cannot.
bool is_trusted(const Leftover& leftover) {
  const Path path = leftover.path;
  const Path target = leftover.target;
  return path.is_absolute() && plain_path(path) == path && target.is_absolute() &&
         plain_path(target) == target && path.parent_path() == target.parent_path() &&
         is_leftover_name(path.filename().native());
}

// Only the normal form passes, so that equal digests are also equal strings.
bool is_digest(const std::string& text) {
  return normalize_sha256(text) == text;
}

// With the root "/s" and the name "lint", the recorded path has to be "/s/lint". A root such as
// "/s/../t" is refused even though it is absolute.
bool has_valid_place(const Record& record) {
  const std::string_view root = record.installed.install_root;
  const auto is_dots = [](std::string_view name) { return name == "." || name == ".."; };
  return root.starts_with('/') && std::ranges::none_of(split(root, '/'), is_dots) &&
         record.path() == record.root() / record.installed.name;
}

Result<> check_tree(const Record& record) {
  // The registry adds missing parents without complaint, so their presence in the record is
  // checked separately. A file "docs/a.md" requires "docs" among the directories; a file at the
  // top requires nothing.
  const auto check_parent = [&](std::string_view path) -> Result<> {
    const std::string_view parent = parent_of(path);
    if (parent.empty() || record.directories.contains(parent)) return {};
    return fail("安装记录目录清单不完整");
  };
  // Directories and files share one registry, so no path can be both, and no two can differ only
  // in letter case.
  PathRegistry paths;
  for (const std::string& path : record.directories) {
    TRY(paths.register_zip_path(path, PathRegistry::Kind::kDirectory));
  }
  for (const auto& [path, digest] : record.installed.files) {
    TRY(paths.register_zip_path(path, PathRegistry::Kind::kFile));
    if (!is_digest(digest)) return fail("安装记录文件哈希无效");
    TRY(check_parent(path));
  }
  for (const std::string& path : record.executable_files) {
    if (!record.installed.files.contains(path)) return fail("安装记录可执行文件不在文件清单中");
  }
  for (const std::string& path : record.directories) TRY(check_parent(path));
  return {};
}

Result<> check_record(const Record& record) {
  const InstalledSkill& skill = record.installed;
  // Comes before `has_valid_place`, which joins the name to the root: an empty name, ".." or one
  // with a slash would lead somewhere other than a direct child.
  TRY(portable_component(skill.name));
  if (!is_canonical_uuid(skill.id)) return fail("安装记录标识无效");
  if (!is_digest(skill.archive_sha256) || !is_digest(skill.candidate_id) ||
      !skill.files.contains(kSkillFile)) {
    return fail("安装记录缺少完整的内容校验信息");
  }
  if (!has_valid_place(record)) return fail("安装记录目录无效");
  return check_tree(record);
}

// A member by its key, or by its place in a record's array form.
OrderedJson* member_at(OrderedJson& value, std::string_view key, size_t place) {
  // A place of `SIZE_MAX` lies beyond the end of any array, so it limits the lookup to keys.
  if (value.is_array()) return place < value.size() ? &value[place] : nullptr;
  if (!value.is_object()) return nullptr;
  for (auto& [name, item] : value.items()) {
    if (name == key) return &item;
  }
  return nullptr;
}

// The file may give an enumeration as {"name": {}} too, where elsewhere only {"name": null} is
// taken.
void accept_empty_variant_content(OrderedJson* value) {
  // A null pointer is let through, which allows `parse_records` to pass on a member that is not
  // there.
  if (value && value->is_object() && value->size() == 1 && value->begin()->is_object() &&
      value->begin()->empty()) {
    *value->begin() = nullptr;
  }
}

Result<Records> parse_records(std::string_view text) {
  OrderedJson file = TRY(parse_ordered_json(text));
  if (OrderedJson* records = member_at(file, "records", SIZE_MAX); records && records->is_array()) {
    for (OrderedJson& record : *records) {
      accept_empty_variant_content(member_at(record, "file_state", SIZE_MAX));
      OrderedJson* skill = member_at(record, "skill", SIZE_MAX);
      // Place 0 here, and for `source` below, follows the order in the `fields` of `MarketSkill`
      // and `SkillIdentity`. If that order changes, these numbers must change too.
      OrderedJson* identity = skill ? member_at(*skill, "identity", 0) : nullptr;
      accept_empty_variant_content(identity ? member_at(*identity, "source", 0) : nullptr);
    }
  }
  return read_json<Records>(file);
}

Result<> write_and_rename(const InstallerFiles& files, const Path& temporary, const Path& path,
                          std::string_view text) {
  OutputFile file = TRY(files.new_file(temporary));
  auto written = file.append(text);
  // The content is synced before the rename, so that after a crash the final name does not lead to
  // a half-stored file.
  if (written) written = file.sync();
  TRY(std::move(written).context("保存安装记录失败: {}"));
  TRY(files.unchecked().rename(temporary, path).context("提交安装记录失败: {}"));
  // The new records are in force by now, so this must not make the caller undo its change.
  files.unchecked().sync_directory(path.parent_path()).ignore();
  return {};
}

}  // namespace

Path leftover_path(const Path& root, std::string_view word) {
  return root / fmt::format("{}{}-{}", kLeftoverPrefix, word, random_uuid());
}

// The first dash after the prefix ends the word, so a word must not contain one. With the word
// "old" a UUID remains and the name is recognised; with "a-b" the rest would start with "b-" and
// fail.
bool is_leftover_name(std::string_view name) {
  if (!name.starts_with(kLeftoverPrefix)) return false;
  name.remove_prefix(kLeftoverPrefix.size());
  const size_t dash = name.find('-');
  return dash != std::string_view::npos && is_canonical_uuid(name.substr(dash + 1));
}

Result<std::vector<Record>> load_records(const InstallerFiles& files, const Path& records_dir) {
  return std::move(TRY(load_records_file(files, records_dir)).records);
}

Result<RecordsFile> load_records_file(const InstallerFiles& files, const Path& records_dir) {
  const Path path = records_dir / kFileName;
  auto status = files.unchecked().status(path, Links::kKeep);
  // No file yet means no records. Any other failure is reported, since an empty list in its place
  // could be saved over the real one.
  if (is_not_found(status)) return {};
  TRY(std::move(status).context("读取安装记录失败: {}"));

  const std::string text = TRY(files.read_text(path, kMaxFileBytes));
  Records file = TRY(parse_records(text).context("安装记录已损坏: {}"));
  if (file.version != kVersion) return fail("不支持此安装记录版本");

  // Two records may not share an id or a directory. The directories are compared in the form that
  // `comparable_path` gives them.
  std::set<std::string> ids;
  std::set<std::string> paths;
  for (const Record& record : file.records) {
    TRY(check_record(record));
    if (!ids.insert(record.installed.id).second ||
        !paths.insert(comparable_path(record.installed.install_path)).second) {
      return fail("安装记录包含重复标识或目录");
    }
  }
  std::vector<Leftover> leftovers = std::move(file.leftovers).value_or(std::vector<Leftover>());
  // Dropped one by one, so that a bad leftover does not make the records unreadable.
  std::erase_if(leftovers, [](const Leftover& leftover) { return !is_trusted(leftover); });
  return RecordsFile{std::move(file.records), std::move(leftovers)};
}

Result<> save_records(const InstallerFiles& files, const Path& records_dir, RecordsFile file) {
  const Path directory = TRY(files.directory(records_dir, InstallerFiles::Missing::kCreate));
  Records records{.records = std::move(file.records)};
  // An empty list stays unset, and the member is then omitted from the file.
  if (!file.leftovers.empty()) records.leftovers = std::move(file.leftovers);
  const std::string text = to_json_text(records, JsonStyle::kPretty);
  // The same limit holds for loading, so a larger file could be saved but never read again.
  // Nothing has been written in the file's place at this point.
  if (text.size() > kMaxFileBytes) return fail("安装记录超过大小限制，未提交更改");

  // In the same directory, because a rename replaces a file in one step only within one file
  // system.
  const Path temporary = directory / fmt::format(".skill-market-{}.tmp", random_uuid());
  auto saved = write_and_rename(files, temporary, directory / kFileName, text);
  // The failed save is what the caller hears of, whether or not the temporary file can be removed.
  if (!saved) files.unchecked().remove_file(temporary).ignore();
  return saved;
}

}  // namespace orvana
