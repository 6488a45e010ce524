#include "codex_config/journal.h"

#include <algorithm>
#include <map>

#include "base/atomic_files.h"
#include "base/crypto.h"
#include "base/record.h"
#include "base/temporary_directory.h"
#include "base/text.h"
#include "codex_config/auth_file.h"
#include "codex_config/backup_files.h"
#include "codex_config/layout.h"

namespace orvana {
namespace {

constexpr std::string_view kListName = "transaction.json";
// What each step wrote, by hash, so that a start after a kill can tell the transaction's own files
// from those that someone else has written since.
constexpr std::string_view kWrittenName = "written.json";

struct TransactionJournalEntry {
  std::string target;
  // Both are absent when the target did not exist.
  std::optional<std::string> backup;
  std::optional<std::string> sha256;

  static void fields(auto& self, auto&& field) {
    field("target", self.target);
    field("backup", self.backup);
    field("sha256", self.sha256);
  }
};

struct TransactionJournal {
  uint32_t version = 1;
  std::vector<TransactionJournalEntry> entries;

  static void fields(auto& self, auto&& field) {
    field("version", self.version);
    field("entries", self.entries);
  }
};

struct WrittenEntry {
  // Absent for a removal.
  std::optional<std::string> sha256;

  static void fields(auto& self, auto&& field) { field("sha256", self.sha256); }
};

struct WrittenList {
  uint32_t version = 1;
  std::vector<WrittenEntry> entries;

  static void fields(auto& self, auto&& field) {
    field("version", self.version);
    field("entries", self.entries);
  }
};

// Journals are filled under this name and renamed into place whole, and renamed back to it to be
// removed, so that no process ever leaves a journal without its list.
constexpr std::string_view kTemporaryJournalPrefix = ".recovery-tmp-";

// Whether a name is one that a journal's directory holds: a copy, or the list.
bool is_journal_file(std::string_view name) {
  if (name == kListName || name == kWrittenName) return true;
  if (!name.starts_with("state-") || !name.ends_with(".bin")) return false;
  const std::string_view number = name.substr(6, name.size() - 10);
  return !number.empty() && !number.starts_with('+') && parse_unsigned(number).has_value();
}

std::optional<std::string> hash_of(const FileContents& contents) {
  if (!contents) return std::nullopt;
  return sha256_hex(*contents);
}

Result<> fill_journal(FileSystem& files, const Path& directory, std::span<const FileUpdate> steps,
                      std::span<const FileUpdate> undo) {
  WrittenList written;
  for (const FileUpdate& step : steps) written.entries.push_back({hash_of(step.contents)});
  TRY(files
          .write(directory / kWrittenName, to_json_text(written, JsonStyle::kPretty),
                 Access::kOwnerOnly)
          .context("写入配置恢复清单失败: {}"));
  TransactionJournal list;
  for (const FileUpdate& step : undo) {
    TransactionJournalEntry entry{.target = path_text(step.path)};
    if (step.contents) {
      entry.backup = fmt::format("state-{}.bin", list.entries.size());
      entry.sha256 = sha256_hex(*step.contents);
      TRY(write_verified_copy(files, directory / *entry.backup, *step.contents, Access::kOwnerOnly,
                              "配置恢复副本"));
    }
    list.entries.push_back(std::move(entry));
  }
  TRY(files.write(directory / kListName, to_json_text(list, JsonStyle::kPretty), Access::kOwnerOnly)
          .context("写入配置恢复清单失败: {}"));
  return files.sync_directory(directory).context("写入配置恢复清单失败: {}");
}

// The seconds and the sequence value that the name holds; nothing for another name.
std::optional<std::pair<uint64_t, uint64_t>> journal_order(std::string_view name) {
  if (!name.starts_with(kJournalPrefix)) return std::nullopt;
  const auto parts = split(name.substr(kJournalPrefix.size()), '-');
  if (parts.size() != 2) return std::nullopt;
  const auto seconds = parse_unsigned(parts[0]);
  const auto sequence = parse_unsigned(parts[1]);
  if (!seconds || !sequence) return std::nullopt;
  return std::pair(*seconds, *sequence);
}

// The journals among the backups, newest first. One without its list was left by an earlier
// version, and is no journal.
std::vector<Path> journals_in(FileSystem& files, const Path& backups) {
  std::vector<std::pair<std::pair<uint64_t, uint64_t>, Path>> found;
  for (const std::string& name : files.list(backups).value_or(std::vector<std::string>())) {
    const auto order = journal_order(name);
    if (order && files.exists(backups / name / kListName)) {
      found.emplace_back(*order, backups / name);
    }
  }
  std::ranges::sort(found, std::greater());
  std::vector<Path> journals;
  for (auto& [order, path] : found) journals.push_back(std::move(path));
  return journals;
}

// One step of a transaction, as its journal tells it.
struct JournaledStep {
  Path target;
  FileContents before;
  // The hash of what the step wrote, absent for a removal; unknown in the journals of earlier
  // versions.
  std::optional<std::optional<std::string>> written;

  bool wrote(const std::optional<std::string>& hash) const { return written && *written == hash; }
};

// Whether the file lies below the folder, as spelled or, when a link leads there, in fact.
bool lies_in(FileSystem& files, const Path& file, const Path& folder) {
  const auto below = [](const Path& inner, Path outer) {
    if (outer.filename().empty()) outer = outer.parent_path();
    return std::ranges::mismatch(outer, inner).in1 == outer.end() &&
           std::ranges::find(inner, "..") == inner.end() && inner != outer;
  };
  if (below(file, folder.lexically_normal())) return true;
  const auto real_folder = files.canonical(folder);
  const auto real_parent = files.canonical(file.parent_path());
  return real_folder && real_parent && below(*real_parent / file.filename(), *real_folder);
}

std::unexpected<std::string> changed_by_another(const Path& file, const Path& journal) {
  return fail(
      "上一次配置切换未完成，但 {} 已被其他程序修改，无法自动回滚；请确认该文件的内容无误后，"
      "删除恢复信息 {} 再重试",
      file, journal);
}

// What the journal's list and copies say. A journal that another program has changed, or one that
// was copied here with the home it belonged to, names the file that gives it away.
Result<std::vector<JournaledStep>> read_journal(FileSystem& files, const Path& journal,
                                                const Path& root) {
  const Path list_path = journal / kListName;
  const auto list = from_json_text<TransactionJournal>(
      TRY(files.read(list_path).context("读取配置恢复清单失败: {}")));
  if (!list) return changed_by_another(list_path, journal);
  std::optional<WrittenList> written;
  if (const FileContents text = TRY(read_optional_file(files, journal / kWrittenName))) {
    written = from_json_text<WrittenList>(*text).ok();
    if (!written || written->entries.size() != list->entries.size()) {
      return changed_by_another(journal / kWrittenName, journal);
    }
  }
  std::vector<JournaledStep> steps;
  for (size_t index = 0; index < list->entries.size(); ++index) {
    const TransactionJournalEntry& entry = list->entries[index];
    JournaledStep step{.target = Path(entry.target).lexically_normal()};
    if (!lies_in(files, step.target, root)) return changed_by_another(list_path, journal);
    if (entry.backup) {
      if (!is_journal_file(*entry.backup) || !entry.backup->starts_with("state-")) {
        return changed_by_another(list_path, journal);
      }
      const Path copy = journal / *entry.backup;
      auto bytes = files.read(copy);
      if (is_not_found(bytes)) return changed_by_another(copy, journal);
      step.before = TRY(std::move(bytes).context("读取配置恢复副本失败: {}"));
      if (sha256_hex(*step.before) != entry.sha256) return changed_by_another(copy, journal);
    }
    if (written) step.written = written->entries[index].sha256;
    steps.push_back(std::move(step));
  }
  return steps;
}

// Finishes a transaction whose every write has landed, and undoes one that stopped before; either
// way its journal goes.
Result<> settle_journal(const CodexContext& context, const Path& journal, const Path& root) {
  FileSystem& files = context.files;
  const std::vector<JournaledStep> steps = TRY(read_journal(files, journal, root));
  std::map<Path, std::optional<std::string>> found;
  for (const JournaledStep& step : steps) {
    if (step.target.filename() == kManagedFileNames[kAuthFile]) {
      AuthFile(step.before, context.secrets);
    }
    if (!found.contains(step.target)) {
      found[step.target] = hash_of(TRY(read_optional_file(files, step.target)));
    }
  }
  const bool landed = std::ranges::all_of(found, [&](const auto& target) {
    return std::ranges::find(steps.rbegin(), steps.rend(), target.first, &JournaledStep::target)
        ->wrote(target.second);
  });
  if (!landed) {
    for (const auto& [target, hash] : found) {
      const bool ours = std::ranges::any_of(steps, [&](const JournaledStep& step) {
        return step.target == target && (hash_of(step.before) == hash || step.wrote(hash));
      });
      if (!ours) return changed_by_another(target, journal);
    }
    // Only the steps that change something, so that auth.json is away again while config.toml goes
    // back, and nothing that already holds its old contents is written.
    std::vector<FileUpdate> undo;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
      auto& now = found[step->target];
      if (now == hash_of(step->before)) continue;
      now = hash_of(step->before);
      undo.insert(undo.begin(), {step->target, step->before, Access::kOwnerOnly});
    }
    TRY(rollback_file_states(files, undo)
            .context("回滚上一次未完成的配置切换失败（恢复信息保留于 {}）：{}", journal));
  }
  return remove_transaction_journal(files, journal)
      .context("清理配置恢复信息失败 ({}): {}", journal);
}

}  // namespace

Result<Path> persist_transaction_journal(const CodexContext& context, const Path& backups,
                                         std::span<const FileUpdate> steps,
                                         std::span<const FileUpdate> undo) {
  FileSystem& files = context.files;
  TRY(create_lasting_directory(files, backups).context("创建配置事务目录失败: {}"));
  TRY(set_owner_only_directory_permissions(files, backups));
  const Path temporary = temporary_directory_for(backups, kTemporaryJournalPrefix);
  TRY(files.create_directory(temporary, Access::kOwnerOnly).context("创建配置恢复信息失败: {}"));
  Path journal = next_free_name(files, backups, kJournalPrefix, context.clock());
  auto filled = fill_journal(files, temporary, steps, undo);
  if (filled) {
    filled = require_flushed(rename_and_flush(files, temporary, journal))
                 .context("创建配置恢复信息失败: {}");
  }
  if (!filled) {
    if (!files.exists(temporary)) remove_transaction_journal(files, journal).ignore();
    files.remove_all(temporary).ignore();
    return std::unexpected(filled.error());
  }
  return journal;
}

IoResult<> remove_transaction_journal(FileSystem& files, const Path& journal) {
  const Path doomed = temporary_directory_for(journal.parent_path(), kTemporaryJournalPrefix);
  if (auto renamed = files.rename(journal, doomed); !is_not_found(renamed)) TRY(std::move(renamed));
  return files.remove_all(doomed);
}

void remove_unfinished_journals(FileSystem& files, const Path& backups,
                                const std::function<bool(int64_t process)>& is_running) {
  remove_leftover_directories(files, backups, kTemporaryJournalPrefix, is_running);
  for (const std::string& name : files.list(backups).value_or(std::vector<std::string>())) {
    if (!journal_order(name)) continue;
    const Path journal = backups / name;
    remove_leftover_temporary_files(files, journal, is_running);
    const auto names = files.list(journal);
    if (!names || std::ranges::find(*names, kListName) != names->end() ||
        !std::ranges::all_of(*names, is_journal_file)) {
      continue;
    }
    files.remove_all(journal).ignore();
  }
}

Result<> roll_back_interrupted_changes(const CodexContext& context, const Path& home) {
  const Path bound_key = relay_key_path(home).parent_path();
  for (const Path& root : {home, bound_key}) {
    for (const Path& journal : journals_in(context.files, backups_path(root))) {
      TRY(settle_journal(context, journal, root));
    }
  }
  return {};
}

}  // namespace orvana
