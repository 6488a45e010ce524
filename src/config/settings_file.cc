#include "config/settings_file.h"

#include "base/atomic_files.h"
#include "base/crypto.h"
#include "base/text.h"

namespace orvana {
namespace {

// The settings file or its backup, as it was found.
struct StoredSettings {
  StoredSettings(FileSystem& files, Path file) : path(std::move(file)), bytes(files.read(path)) {
    if (bytes) config = from_json_text<PersistedConfig>(*bytes).ok();
  }

  bool is_missing() const { return is_not_found(bytes); }
  bool is_damaged() const { return bytes && !config; }
  bool is_inaccessible() const { return !bytes && !is_missing(); }
  std::string read_error() const { return error_text(bytes.error()); }

  Path path;
  IoResult<std::string> bytes;
  std::optional<PersistedConfig> config;
};

Path config_sidecar(Path path, std::string_view suffix) {
  return path += suffix;
}

// The settings name the programs that are started with a key in their environment, so neither the
// files nor their folder are anyone else's to change.
Result<Written> write(FileSystem& files, const Path& path, std::string_view bytes) {
  return atomic_write_bytes_with_mode(files, path, bytes, Access::kOwnerOnly);
}

Result<> preserve_damaged_config(FileSystem& files, const StoredSettings& stored) {
  if (!stored.is_damaged()) return {};
  TRY(write(files, config_sidecar(stored.path, ".corrupt-" + random_uuid()), *stored.bytes)
          .context("无法保留损坏的设置文件，未覆盖原文件：{}"));
  return {};
}

Result<> repair(FileSystem& files, const StoredSettings& stored, const StoredSettings& backup) {
  if (stored.is_inaccessible()) return fail("无法读取原设置文件：{}", stored.read_error());
  TRY(preserve_damaged_config(files, stored));
  TRY(write(files, stored.path, *backup.bytes));
  return {};
}

PersistedConfig recover(FileSystem& files, const StoredSettings& stored) {
  StoredSettings backup(files, config_sidecar(stored.path, ".bak"));
  if (!backup.config) {
    PersistedConfig defaults{.codex_home_layout = kCurrentCodexHomeLayout};
    if (!stored.is_missing() || !backup.is_missing()) {
      defaults.config_notice =
          "启动器设置无法读取，且没有可用备份，当前使用默认设置。原文件和 Codex 数据未改动；"
          "请先核对账号模式与 CODEX_HOME，再保存或启动。";
    }
    return defaults;
  }

  if (const auto repaired = repair(files, stored, backup)) {
    backup.config->config_notice =
        "启动器设置损坏或丢失，已从备份恢复。请核对账号模式和配置目录；原有 Codex 文件未改动。";
  } else {
    backup.config->config_notice = fmt::format(
        "已读取启动器设置备份，但未能修复原文件：{}。请检查设置目录权限。", repaired.error());
  }
  return std::move(*backup.config);
}

// Leaves a good backup in place: the file that is about to be replaced, else the backup that is
// there, else the new content. A damaged backup is copied aside before it is replaced.
Result<> refresh_backup(FileSystem& files, const StoredSettings& stored, std::string_view content) {
  const StoredSettings backup(files, config_sidecar(stored.path, ".bak"));
  if (stored.config) {
    TRY(preserve_damaged_config(files, backup));
    TRY(write(files, backup.path, *stored.bytes).context("备份启动器设置失败，未保存更改：{}"));
    return {};
  }
  if (backup.config) return {};
  if (backup.is_inaccessible()) {
    return fail("无法读取设置备份，未保存更改：{}", backup.read_error());
  }
  TRY(preserve_damaged_config(files, backup));
  TRY(write(files, backup.path, content));
  return {};
}

}  // namespace

PersistedConfig load_persisted_config(FileSystem& files, const Path& path,
                                      const std::optional<Path>& user_home) {
  StoredSettings stored(files, path);
  PersistedConfig config = stored.config ? std::move(*stored.config) : recover(files, stored);
  if (stored.is_inaccessible()) config.load_read_error = stored.read_error();
  migrate_codex_home_layout(config, user_home);
  return config;
}

Result<Written> save_persisted_config(FileSystem& files, const Path& path,
                                      const PersistedConfig& config) {
  if (config.load_read_error) {
    return fail(
        "启动器设置启动时未能读取（{}: {}），为免覆盖原有设置，未保存更改；请检查该文件后重新启动",
        path_text(path), *config.load_read_error);
  }
  const std::string content = to_json_text(config, JsonStyle::kPretty);
  const StoredSettings stored(files, path);
  if (stored.is_inaccessible()) return fail("无法读取原设置，未覆盖文件：{}", stored.read_error());
  TRY(preserve_damaged_config(files, stored));
  TRY(refresh_backup(files, stored, content));
  return write(files, path, content);
}

void migrate_codex_home_layout(PersistedConfig& config, const std::optional<Path>& user_home) {
  if (config.codex_home_layout != 0) return;
  if (!trimmed_or_none(config.custom_codex_home) && config.provider_mode == ProviderMode::kRelay &&
      config.masked_api_key) {
    if (!user_home) return;
    config.custom_codex_home = path_text(*user_home / kPersonalCodexHomeName);
  }
  config.codex_home_layout = kCurrentCodexHomeLayout;
}

}  // namespace orvana
