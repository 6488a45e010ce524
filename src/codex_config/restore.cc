#include "codex_config/restore.h"

#include <algorithm>

#include "codex_config/home_change.h"
#include "codex_config/homes.h"
#include "codex_config/relay_settings.h"
#include "codex_config/snapshots.h"
#include "codex_config/state_records.h"

// Both ways back list config.toml first; the transaction keeps auth.json away while it changes.

namespace orvana {
namespace {

constexpr ConfigRefusals kCleanupRefusals = {.unreadable = "读取 config.toml 失败",
                                             .malformed = "config.toml 语法无效，已停止保守清理",
                                             .unprintable = "清理 config.toml 失败"};

using ManagedChanges = std::vector<std::pair<ManagedFile, FileContents>>;

// Nothing when the home has no official snapshot, or only a legacy one.
Result<std::optional<ManagedContents>> read_official_snapshot(const CodexContext& context,
                                                              const Path& home) {
  FileSystem& files = context.files;
  const Path path = official_snapshot_path(home);
  auto found = files.status(path, Links::kFollow);
  if (is_not_found(found)) return std::nullopt;
  const FileStatus status = TRY(std::move(found).context("读取官方配置快照状态失败: {}"));
  if (status.kind != FileStatus::Kind::kDirectory) return fail("官方配置快照不是目录：{}", path);
  ValidSnapshot snapshot = TRY(validate_snapshot(context, path));
  if (snapshot.legacy) return std::nullopt;
  return std::move(snapshot.contents);
}

// An official record, if the home has one, has been checked.
Result<Applied> restore_from_snapshot(const CodexContext& context, const CapturedHome& home,
                                      const ManagedContents& snapshot) {
  if (const OptionalState active = TRY(read_config_state(context, home, kActiveRecord))) {
    if (!active->matches(home.contents)) {
      return fail("检测到切换后配置已被手动修改，已停止恢复以避免静默覆盖");
    }
  } else if (snapshot == home.contents) {
    return Applied{};
  } else if (!home.records[kOfficialRecord]) {
    return fail("缺少有效的启动器活动状态，无法证明当前文件可安全恢复；未修改任何文件");
  }

  const ActiveConfigState restored{.hashes = hashes_of(snapshot)};
  const FileUpdate updates[] = {
      home.update(kConfigFile, snapshot[kConfigFile]),
      home.update(kAuthFile, snapshot[kAuthFile]),
      home.update(kCatalogFile, snapshot[kCatalogFile]),
      home.update(kActiveRecord, std::nullopt),
      home.update(kOfficialRecord, restored.text()),
  };
  return apply_checked_file_transaction(context, updates, home.states());
}

// An active record, if the home has one, has been checked, and so proves whose the settings are.
Result<ManagedChanges> relay_cleanup_updates(const CapturedHome& home) {
  toml::table config = TRY(parse_config(home.contents[kConfigFile], kCleanupRefusals));
  ManagedChanges changes;
  if (!is_on_relay(config)) return changes;
  if (!home.records[kActiveRecord] && !has_relay_signature(config)) {
    return fail("没有完整官方快照，且当前中转配置不具备可验证的启动器特征；未修改任何文件");
  }
  const bool own_catalog = remove_relay_settings(config, managed_path(home.path, kCatalogFile));
  changes.emplace_back(kConfigFile, TRY(print_config(config, kCleanupRefusals)));
  if (own_catalog) changes.emplace_back(kCatalogFile, std::nullopt);
  return changes;
}

Result<Applied> restore_legacy_or_untracked(const CodexContext& context, const CapturedHome& home) {
  const OptionalState active = TRY(checked_config_state(context, home, kActiveRecord));
  const OptionalState legacy = TRY(checked_config_state(context, home, kLegacyRestoredRecord));
  ManagedChanges changes = TRY(relay_cleanup_updates(home));
  if (changes.empty() && !active) return Applied{};

  ActiveConfigState restored{.version = 2};
  if (legacy) restored.source_snapshot = legacy->source_snapshot;
  if (active && active->source_snapshot) {
    restored.source_snapshot = active->source_snapshot;
    const Path source = backups_path(home.path) / *active->source_snapshot;
    const ValidSnapshot snapshot = TRY(validate_snapshot(context, source));
    changes.emplace_back(kAuthFile, snapshot.contents[kAuthFile]);
  }

  ManagedContents after = home.contents;
  std::vector<FileUpdate> updates;
  for (const auto& [file, bytes] : changes) {
    after[file] = bytes;
    updates.push_back(home.update(file, bytes));
  }
  restored.hashes = hashes_of(after);
  if (active) updates.push_back(home.update(kActiveRecord, std::nullopt));
  updates.push_back(home.update(kLegacyRestoredRecord, restored.text()));
  return apply_checked_file_transaction(context, updates, home.states());
}

// It tells the relay's key even after another one has been bound.
bool has_auth_of_last_switch(const CodexContext& context, const Path& path) {
  const auto home = capture_managed_files(context, path);
  if (!home) return false;
  const OptionalState active =
      read_config_state(context, *home, kActiveRecord).value_or(std::nullopt);
  return active && active->hashes[kAuthFile] == hashes_of(home->contents)[kAuthFile];
}

// A change that was cut short, or a config.toml that no longer parses, makes a home look official
// while the relay's key still stands in the login's place.
bool relay_key_is_stranded(const CodexContext& context, const Path& home) {
  FileSystem& files = context.files;
  const auto key = read_auth_api_key(context, home);
  if (!key) return false;
  if (key != read_relay_snapshot_api_key(context, home)) {
    return has_auth_of_last_switch(context, home);
  }
  const auto entries = files.list(backups_path(home));
  return !entries || std::ranges::any_of(*entries, [](const std::string& name) {
    return name == kStateRecordNames[kActiveRecord] || name.starts_with(kJournalPrefix);
  });
}

// A change whose journal could not be cleared has been made all the same, and is answered as such.
// The caller has begun the change of the home.
Result<Applied> restore_home(CodexContext& context, const Path& path) {
  const CapturedHome home = TRY(capture_managed_files(context, path));
  TRY(checked_config_state(context, home, kOfficialRecord));
  const auto snapshot = TRY(read_official_snapshot(context, path));
  return snapshot ? restore_from_snapshot(context, home, *snapshot)
                  : restore_legacy_or_untracked(context, home);
}

}  // namespace

Result<CodexConfigSnapshot> restore_official_config(CodexContext& context, CustomHome custom) {
  const Path path = TRY(resolve_codex_home(context, custom));
  const HomeChange change = TRY(begin_home_change(context, path));
  TRY(require_confirmed(TRY(restore_home(context, path))));
  return inspect_codex_config(context, custom);
}

Result<std::optional<Applied>> leave_relay_in_personal_home(CodexContext& context,
                                                            CustomHome custom) {
  const Path personal = TRY(personal_codex_home(context));
  const Path home = TRY(resolve_codex_home(context, custom));
  if (!same_codex_home(context.files, home, personal)) return std::nullopt;
  // What a cut change left is settled first, and may be what made the home look official.
  const HomeChange change = TRY(begin_home_change(context, home));
  if (TRY(inspect_codex_config(context, custom)).active_mode != ActiveMode::kRelay &&
      !relay_key_is_stranded(context, home)) {
    return std::nullopt;
  }
  Applied applied = TRY(restore_home(context, home));
  if (auto inspected = inspect_codex_config(context, custom); !inspected && !applied.unconfirmed) {
    applied.unconfirmed = inspected.error();
  }
  return applied;
}

}  // namespace orvana
