#include "codex_config/journal.h"

#include "base/crypto.h"
#include "base/record.h"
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

Result<> fill_journal(FileSystem& files, const Path& journal, std::span<const FileUpdate> undo) {
  TRY(files.sync_directory(journal.parent_path()).context("创建配置恢复信息失败: {}"));
  TransactionJournal list;
  for (const FileUpdate& step : undo) {
    TransactionJournalEntry entry{.target = path_text(step.path)};
    if (step.contents) {
      entry.backup = fmt::format("state-{}.bin", list.entries.size());
      entry.sha256 = sha256_hex(*step.contents);
      TRY(write_verified_copy(files, journal / *entry.backup, *step.contents, step.access,
                              "配置恢复副本"));
    }
    list.entries.push_back(std::move(entry));
  }
  // This flushes the directory, and so the entries of the copies too.
  return atomic_write_bytes_with_mode(files, journal / kListName,
                                      to_json_text(list, JsonStyle::kPretty), Access::kOwnerOnly);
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

// The last journal that was begun in the home.
std::optional<Path> latest_journal(FileSystem& files, const Path& home) {
  const Path backups = backups_path(home);
  std::optional<std::pair<uint64_t, uint64_t>> latest;
  std::optional<Path> found;
  for (const std::string& name : files.list(backups).value_or(std::vector<std::string>())) {
    const auto order = journal_order(name);
    if (order && (!latest || *order > *latest)) {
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
  Path journal = next_free_name(files, backups, kJournalPrefix, context.clock());
  TRY(files.create_directory(journal, Access::kOwnerOnly).context("创建配置恢复信息失败: {}"));
  if (auto filled = fill_journal(files, journal, undo); !filled) {
    remove_transaction_journal(files, journal).ignore();
    return std::unexpected(filled.error());
  }
  return journal;
}

IoResult<> remove_transaction_journal(FileSystem& files, const Path& journal) {
  // The list goes first: half a journal must not pass for a whole one.
  if (auto removed = files.remove_file(journal / kListName); !is_not_found(removed)) {
    TRY(std::move(removed));
  }
  return files.remove_all(journal);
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
