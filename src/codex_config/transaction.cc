#include "codex_config/transaction.h"

#include <algorithm>

#include "codex_config/journal.h"
#include "codex_config/layout.h"

namespace orvana {
namespace {

bool is_on_disk(FileSystem& files, const FileUpdate& update) {
  const auto contents = read_optional_file(files, update.path);
  return contents && *contents == update.contents;
}

// Whether the file decides which credentials go to which server.
bool routes_credentials(const Path& path) {
  return path.filename() == kManagedFileNames[kConfigFile] ||
         path.filename() == kManagedFileNames[kAuthFile];
}

// Takes the steps from last to first and gathers their failures, but stops at the first credential
// file that it cannot put back.
Result<> rollback_file_states(FileSystem& files, std::span<const FileUpdate> undo) {
  std::vector<std::string> failures;
  for (auto step = undo.rbegin(); step != undo.rend(); ++step) {
    const auto undone = write_or_remove_file(files, step->path, step->contents, step->access);
    if (undone) continue;
    failures.push_back(undone.error());
    // Putting back one of the pair without the other would hand the user's login to the relay.
    if (routes_credentials(step->path)) break;
  }
  if (failures.empty()) return {};
  return fail("{}", fmt::join(failures, "；"));
}

// The writes of a transaction whose journal is on the disk.
class JournaledWrites {
 public:
  JournaledWrites(FileSystem& files, std::span<const FileUpdate> updates,
                  std::span<const FileUpdate> undo, Path journal)
      : files_(files), updates_(updates), undo_(undo), journal_(std::move(journal)) {}

  Result<> apply(std::vector<FileState> expected) {
    for (const FileUpdate& update : updates_) {
      if (auto held = check_file_states(files_, expected); !held) return stop(held.error());
      auto wrote = write_or_remove_file(files_, update.path, update.contents, update.access);
      if (!wrote) return stop_after_failed_write(wrote.error());
      ++written_;
      const auto guarded = std::ranges::find(expected, update.path, &FileState::path);
      if (guarded != expected.end()) guarded->contents = update.contents;
    }
    if (auto held = check_file_states(files_, expected); !held) {
      return fail("{}；恢复信息保留于 {}", held.error(), journal_);
    }
    return remove_transaction_journal(files_, journal_)
        .context("配置已切换，但清理事务恢复信息失败 ({}): {}", journal_);
  }

 private:
  Result<> stop(const std::string& reason) {
    if (!written_files_are_intact()) return leave_mixed(reason);
    if (auto undone = roll_back(); !undone) {
      return fail("{}；回滚失败：{}；恢复信息保留于 {}", reason, undone.error(), journal_);
    }
    return std::unexpected(reason);
  }

  Result<> stop_after_failed_write(const std::string& reason) {
    // A write can fail after its rename. One that failed before it is not taken back, because on a
    // full disk that would only fail again.
    if (!is_on_disk(files_, undo_[written_])) ++written_;
    if (!written_files_are_intact()) return leave_mixed("配置写入失败：" + reason);
    if (auto undone = roll_back(); !undone) {
      return fail("配置写入失败且回滚失败：{}；恢复信息保留于 {}；{}", reason, journal_,
                  undone.error());
    }
    return fail("配置写入失败，已回滚：{}", reason);
  }

  bool written_files_are_intact() {
    return std::ranges::all_of(updates_.first(written_), [&](const FileUpdate& update) {
      return is_on_disk(files_, update);
    });
  }

  Result<> leave_mixed(const std::string& reason) {
    return fail("{}；外部修改阻止安全回滚；恢复信息保留于 {}", reason, journal_);
  }

  Result<> roll_back() {
    TRY(rollback_file_states(files_, undo_.first(written_)));
    remove_transaction_journal(files_, journal_).ignore();
    return {};
  }

  FileSystem& files_;
  const std::span<const FileUpdate> updates_;
  const std::span<const FileUpdate> undo_;
  const Path journal_;
  size_t written_ = 0;
};

}  // namespace

Result<> check_file_states(FileSystem& files, std::span<const FileState> states) {
  for (const FileState& state : states) {
    if (TRY(read_optional_file(files, state.path)) != state.contents) {
      return fail("检测到配置已被外部修改，已停止写入：{}", state.path);
    }
  }
  return {};
}

Result<> apply_checked_file_transaction(const CodexContext& context,
                                        std::span<const FileUpdate> updates,
                                        std::vector<FileState> expected) {
  FileSystem& files = context.files;
  TRY(check_file_states(files, expected));
  if (updates.empty() || !updates.front().path.has_parent_path()) {
    return fail("无法定位配置事务目录");
  }
  std::vector<FileUpdate> undo;
  for (const FileUpdate& update : updates) {
    FileContents before = TRY(read_optional_file(files, update.path));
    undo.push_back({update.path, std::move(before), update.access});
  }
  const Path backups = backups_path(updates.front().path.parent_path());
  Path journal = TRY(persist_transaction_journal(context, backups, undo));
  return JournaledWrites(files, updates, undo, std::move(journal)).apply(std::move(expected));
}

}  // namespace orvana
