#include "codex_config/journal.h"

#include <algorithm>

#include "base/atomic_files.h"
#include "base/crypto.h"
#include "base/record.h"
#include "base/temporary_directory.h"
#include "base/text.h"
#include "codex_config/backup_files.h"
#include "codex_config/layout.h"

namespace orvana {
namespace {

constexpr std::string_view kListName = "transaction.json";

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

// Journals are filled under this name and renamed into place whole, and renamed back to it to be
// removed, so that no process ever leaves a journal without its list.
constexpr std::string_view kTemporaryJournalPrefix = ".recovery-tmp-";

// Whether a name is one that a journal's directory holds: a copy, or the list.
bool is_journal_file(std::string_view name) {
  if (name == kListName) return true;
  if (!name.starts_with("state-") || !name.ends_with(".bin")) return false;
  const std::string_view number = name.substr(6, name.size() - 10);
  return !number.empty() && !number.starts_with('+') && parse_unsigned(number).has_value();
}

Result<> fill_journal(FileSystem& files, const Path& directory, std::span<const FileUpdate> undo) {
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

// The last journal of the home. One without its list was left by an earlier version, and is no
// journal.
std::optional<Path> latest_journal(FileSystem& files, const Path& home) {
  const Path backups = backups_path(home);
  std::optional<std::pair<uint64_t, uint64_t>> latest;
  std::optional<Path> found;
  for (const std::string& name : files.list(backups).value_or(std::vector<std::string>())) {
    const auto order = journal_order(name);
    if (order && (!latest || *order > *latest) && files.exists(backups / name / kListName)) {
      latest = order;
      found = backups / name;
    }
  }
  return found;
}

}  // namespace

Result<Path> persist_transaction_journal(const CodexContext& context, const Path& backups,
                                         std::span<const FileUpdate> undo) {
  FileSystem& files = context.files;
  TRY(create_lasting_directory(files, backups).context("创建配置事务目录失败: {}"));
  TRY(set_owner_only_directory_permissions(files, backups));
  const Path temporary = temporary_directory_for(backups, kTemporaryJournalPrefix);
  TRY(files.create_directory(temporary, Access::kOwnerOnly).context("创建配置恢复信息失败: {}"));
  Path journal = next_free_name(files, backups, kJournalPrefix, context.clock());
  auto filled = fill_journal(files, temporary, undo);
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

std::unexpected<std::string> refuse_changed_home(FileSystem& files, const Path& home,
                                                 std::string_view message) {
  if (const auto journal = latest_journal(files, home)) {
    return fail("上一次配置切换未完成（恢复信息保留于 {}），已拒绝继续；请按恢复说明处理后重试",
                *journal);
  }
  return fail("{}", message);
}

}  // namespace orvana
