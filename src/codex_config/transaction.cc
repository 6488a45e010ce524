#include "codex_config/transaction.h"

#include <algorithm>

#include "codex_config/journal.h"
#include "codex_config/layout.h"

namespace orvana {
namespace {

bool is_named(const FileUpdate& update, ManagedFile file) {
  return update.path.filename() == kManagedFileNames[file];
}

// The updates, with auth.json away while config.toml changes beside it (see the header).
Result<std::vector<FileUpdate>> in_credential_order(FileSystem& files,
                                                    std::span<const FileUpdate> updates) {
  std::vector<FileUpdate> steps(updates.begin(), updates.end());
  const auto config =
      std::ranges::find_if(steps, [](auto& step) { return is_named(step, kConfigFile); });
  if (config == steps.end()) return steps;
  const auto auth = std::ranges::find(steps, managed_path(config->path.parent_path(), kAuthFile),
                                      &FileUpdate::path);
  if (auth == steps.end()) return steps;
  const FileContents old_auth = TRY(read_optional_file(files, auth->path));
  if (auth->contents == old_auth ||
      config->contents == TRY(read_optional_file(files, config->path))) {
    return steps;
  }

  const FileUpdate credential = *auth;
  const auto first = std::min(auth, config) - steps.begin();
  steps.erase(auth);
  const Path config_path = managed_path(credential.path.parent_path(), kConfigFile);
  if (credential.contents) {
    steps.insert(std::ranges::find(steps, config_path, &FileUpdate::path) + 1, credential);
  }
  if (old_auth) {
    steps.insert(steps.begin() + first, {credential.path, std::nullopt, credential.access});
  }
  return steps;
}

// What each step finds: what an earlier step to the same file left, else what is on the disk.
Result<std::vector<FileUpdate>> before_each(FileSystem& files, std::span<const FileUpdate> steps) {
  std::vector<FileUpdate> undo;
  for (auto step = steps.begin(); step != steps.end(); ++step) {
    const auto earlier =
        std::ranges::find(std::reverse_iterator(step), steps.rend(), step->path, &FileUpdate::path);
    FileContents before =
        earlier != steps.rend() ? earlier->contents : TRY(read_optional_file(files, step->path));
    undo.push_back({step->path, std::move(before), step->access});
  }
  return undo;
}

bool is_on_disk(FileSystem& files, const FileUpdate& update) {
  const auto contents = read_optional_file(files, update.path);
  return contents && *contents == update.contents;
}

// Whether the file decides which credentials go to which server.
bool routes_credentials(const Path& path) {
  return path.filename() == kManagedFileNames[kConfigFile] ||
         path.filename() == kManagedFileNames[kAuthFile];
}

// The writes of a transaction whose journal is on the disk.
class JournaledWrites {
 public:
  JournaledWrites(FileSystem& files, std::span<const FileUpdate> updates,
                  std::span<const FileUpdate> undo, Path journal)
      : files_(files), updates_(updates), undo_(undo), journal_(std::move(journal)) {}

  Result<Applied> apply(std::vector<FileState> expected) {
    for (const FileUpdate& update : updates_) {
      if (auto held = check_file_states(files_, expected); !held) return stop(held.error());
      auto wrote = write_or_remove_file(files_, update.path, update.contents, update.access);
      if (!wrote) return stop_after_failed_write(wrote.error());
      ++written_;
      const auto guarded = std::ranges::find(expected, update.path, &FileState::path);
      if (guarded != expected.end()) guarded->contents = update.contents;
    }
    if (auto held = check_file_states(files_, expected); !held) {
      return Applied{fmt::format("{}；恢复信息保留于 {}", held.error(), journal_)};
    }
    if (auto removed = remove_transaction_journal(files_, journal_); !removed) {
      return Applied{
          fmt::format("清理事务恢复信息失败 ({}): {}", journal_, error_text(removed.error()))};
    }
    return Applied{};
  }

 private:
  std::unexpected<std::string> stop(const std::string& reason) {
    if (!written_files_are_intact()) return leave_mixed(reason);
    if (auto undone = roll_back(); !undone) {
      return fail("{}；回滚失败：{}；恢复信息保留于 {}", reason, undone.error(), journal_);
    }
    return std::unexpected(reason);
  }

  std::unexpected<std::string> stop_after_failed_write(const std::string& reason) {
    // A failed write leaves the old file, which is not written again, because on a full disk that
    // would only fail again. Should the file not be the old one all the same, it counts as written.
    if (!is_on_disk(files_, undo_[written_])) ++written_;
    if (!written_files_are_intact()) return leave_mixed("配置写入失败：" + reason);
    if (auto undone = roll_back(); !undone) {
      return fail("配置写入失败且回滚失败：{}；恢复信息保留于 {}；{}", reason, journal_,
                  undone.error());
    }
    return fail("配置写入失败，已回滚：{}", reason);
  }

  // Of a file written twice, only the last write can be on the disk.
  bool written_files_are_intact() {
    const auto written = updates_.first(written_);
    for (auto update = written.begin(); update != written.end(); ++update) {
      const bool is_rewritten = std::ranges::find(update + 1, written.end(), update->path,
                                                  &FileUpdate::path) != written.end();
      if (!is_rewritten && !is_on_disk(files_, *update)) return false;
    }
    return true;
  }

  std::unexpected<std::string> leave_mixed(const std::string& reason) {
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

Result<> require_confirmed(const Applied& applied) {
  if (applied.unconfirmed) return fail("配置已切换，但{}", *applied.unconfirmed);
  return {};
}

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

Result<> check_file_states(FileSystem& files, std::span<const FileState> states) {
  for (const FileState& state : states) {
    if (TRY(read_optional_file(files, state.path)) != state.contents) {
      return fail("检测到配置已被外部修改，已停止写入：{}", state.path);
    }
  }
  return {};
}

Result<Applied> apply_checked_file_transaction(const CodexContext& context,
                                               std::span<const FileUpdate> updates,
                                               std::vector<FileState> expected) {
  FileSystem& files = context.files;
  TRY(check_file_states(files, expected));
  if (updates.empty() || !updates.front().path.has_parent_path()) {
    return fail("无法定位配置事务目录");
  }
  const std::vector<FileUpdate> steps = TRY(in_credential_order(files, updates));
  const std::vector<FileUpdate> undo = TRY(before_each(files, steps));
  const Path backups = backups_path(updates.front().path.parent_path());
  Path journal = TRY(persist_transaction_journal(context, backups, steps, undo));
  return JournaledWrites(files, steps, undo, std::move(journal)).apply(std::move(expected));
}

}  // namespace orvana
