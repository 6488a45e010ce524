#include "codex_config/snapshots.h"

#include "base/record.h"
#include "base/temporary_directory.h"
#include "base/text.h"
#include "codex_config/backup_files.h"
#include "codex_config/hashes.h"
#include "codex_config/relay_settings.h"

namespace orvana {
namespace {

constexpr std::string_view kTemporarySnapshotPrefix = ".snapshot-tmp-";

constexpr std::string_view kManifestName = "snapshot.json";

// What the messages call each copy, while it is written and when it is checked.
constexpr PerManagedFile<std::string_view> kWrittenSubjects = {" config.toml 快照",
                                                               " auth.json 快照", "模型目录快照"};
constexpr PerManagedFile<std::string_view> kCheckedSubjects = {
    "config.toml 配置快照", "auth.json 配置快照", "模型目录快照"};

struct SnapshotManifest {
  uint32_t version = 1;
  PerManagedFile<bool> exists{};
  ManagedHashes hashes;

  static constexpr RecordRules kRules = {.name = "SnapshotManifest", .refuse_unknown_keys = true};
  static void fields(auto& self, auto&& field) {
    field("version", self.version);
    field("config_exists", self.exists[kConfigFile]);
    field("auth_exists", self.exists[kAuthFile]);
    field("catalog_exists", self.exists[kCatalogFile]);
    hash_fields(self.hashes, field);
  }
};

SnapshotManifest manifest_of(const ManagedContents& contents) {
  SnapshotManifest manifest{.hashes = hashes_of(contents)};
  for (const ManagedFile file : kManagedFiles) manifest.exists[file] = contents[file].has_value();
  return manifest;
}

Result<> assemble_and_commit(FileSystem& files, const Path& temporary, const Path& target,
                             const ManagedContents& contents) {
  TRY(files.create_directory(temporary, Access::kOwnerOnly).context("创建快照临时目录失败: {}"));
  for (const ManagedFile file : kManagedFiles) {
    if (!contents[file]) continue;
    TRY(write_verified_copy(files, managed_path(temporary, file), *contents[file],
                            Access::kOwnerOnly, kWrittenSubjects[file]));
  }
  // This flushes the directory, and so the entries of the copies too.
  TRY(require_flushed(atomic_write_bytes_with_mode(
      files, temporary / kManifestName, to_json_text(manifest_of(contents), JsonStyle::kPretty),
      Access::kOwnerOnly)));
  return require_flushed(rename_and_flush(files, temporary, target))
      .context("提交快照目录失败 ({}): {}", target);
}

Result<> check_manifest(const SnapshotManifest& stored, const SnapshotManifest& actual) {
  if (stored.exists != actual.exists) return fail("配置快照清单与文件内容不一致，已拒绝恢复");
  for (const ManagedFile file : kManagedFiles) {
    const std::string_view subject = kCheckedSubjects[file];
    if (!actual.exists[file]) {
      if (stored.hashes[file]) return fail("{}清单包含不存在文件的哈希", subject);
      continue;
    }
    const auto hash = normalize_sha256(stored.hashes[file].value_or(""));
    if (!hash) return fail("{}缺少有效哈希，已拒绝恢复", subject);
    if (hash != actual.hashes[file]) return fail("{}校验失败，已拒绝恢复", subject);
  }
  return {};
}

Result<> check_private(FileSystem& files, const Path& path) {
  const FileStatus status =
      TRY(files.status(path, Links::kFollow).context("读取快照权限失败 ({}): {}", path));
  if (status.permissions & 077) return fail("敏感配置快照权限过宽：{}", path);
  return {};
}

Result<ValidSnapshot> read_legacy_snapshot(FileSystem& files, const Path& directory) {
  ManagedContents contents = TRY(read_managed_files(files, directory));
  if (!contents[kConfigFile] && !contents[kAuthFile]) {
    return fail("旧版配置快照为空或不完整，已拒绝恢复");
  }
  return ValidSnapshot{.contents = std::move(contents), .legacy = true};
}

Result<ValidSnapshot> read_valid_snapshot(FileSystem& files, const Path& directory) {
  const FileStatus status = TRY(
      files.status(directory, Links::kFollow).context("读取配置快照状态失败 ({}): {}", directory));
  if (status.kind != FileStatus::Kind::kDirectory) return fail("配置快照不是目录：{}", directory);
  const FileContents text = TRY(read_optional_file(files, directory / kManifestName));
  if (!text) return read_legacy_snapshot(files, directory);

  const auto manifest =
      TRY(from_json_text<SnapshotManifest>(*text).context("配置快照清单无效：{}"));
  if (manifest.version != 1) return fail("不支持的配置快照版本：{}", manifest.version);
  ManagedContents contents = TRY(read_managed_files(files, directory));
  TRY(check_manifest(manifest, manifest_of(contents)));
  if (contents[kAuthFile]) TRY(check_private(files, managed_path(directory, kAuthFile)));
  return ValidSnapshot{.contents = std::move(contents)};
}

}  // namespace

Result<> write_snapshot_directory(FileSystem& files, const Path& target,
                                  const ManagedContents& contents) {
  if (!target.has_parent_path()) return fail("无法定位快照父目录：{}", target);
  TRY(create_lasting_directory(files, target.parent_path()).context("创建快照目录失败: {}"));
  const Path temporary = temporary_directory_for(target.parent_path(), kTemporarySnapshotPrefix);
  files.remove_all(temporary).ignore();
  if (auto committed = assemble_and_commit(files, temporary, target, contents); !committed) {
    files.remove_all(temporary).ignore();
    return committed;
  }
  if (auto valid = read_valid_snapshot(files, target); !valid) {
    files.remove_all(target).ignore();
    return fail("完成配置快照后校验失败: {}", valid.error());
  }
  return {};
}

void remove_leftover_snapshot_directories(FileSystem& files, const Path& backups,
                                          const std::function<bool(int64_t process)>& is_running) {
  remove_leftover_directories(files, backups, kTemporarySnapshotPrefix, is_running);
}

Result<ValidSnapshot> validate_snapshot(const CodexContext& context, const Path& directory) {
  ValidSnapshot snapshot = TRY(read_valid_snapshot(context.files, directory));
  hold_auth_secrets(context, snapshot.contents);
  return snapshot;
}

Result<std::string> snapshot_backups(const CodexContext& context, const CapturedHome& home,
                                     bool untracked) {
  FileSystem& files = context.files;
  const Path backups = backups_path(home.path);
  TRY(files.create_directories(backups, Access::kOwnerOnly).context("创建备份目录失败: {}"));
  TRY(set_owner_only_directory_permissions(files, backups));

  const Path official = official_snapshot_path(home.path);
  if (files.exists(official)) {
    const ValidSnapshot snapshot = TRY(validate_snapshot(context, official));
    if (untracked && !snapshot.legacy && snapshot.contents != home.contents) {
      return fail(
          "原始恢复快照与当前官方配置不同，检测到恢复后的修改；已停止切换以避免后续恢复丢失数据");
    }
  } else if (untracked && !is_on_relay(config_or_empty(home.contents[kConfigFile]))) {
    TRY(write_snapshot_directory(files, official, home.contents));
  }

  const Path backup = next_free_name(files, backups, kBackupPrefix, context.clock());
  TRY(write_snapshot_directory(files, backup, home.contents));
  return backup.filename().string();
}

}  // namespace orvana
