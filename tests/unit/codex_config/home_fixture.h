#pragma once

#include <map>
#include <string>
#include <vector>

#include "codex_config/adoption.h"
#include "codex_config/relay_writer.h"
#include "codex_config/restore.h"
#include "config/persisted_config.h"
#include "support/faulty_file_system.h"
#include "support/results.h"
#include "support/scratch_directory.h"
#include "support/test_product.h"

namespace orvana {

inline const std::string kKey = "sk-relay-0123456789";
inline const std::string kLogin = R"({"tokens": {"access_token": "personal-token"}})";
inline const std::string kOwnConfig =
    "# 我的配置\r\nmodel   = 'gpt-5'  # mine\n\n[mcp_servers.docs.env]\nPAT = 'personal-pat'";
inline const std::string kTrustEntry = "\n[projects.\"/work\"]\ntrust_level = \"trusted\"\n";
inline const std::string kEdited = "检测到切换后配置已被手动修改，已停止写入或恢复以避免静默覆盖";

inline const std::string kConfig = "config.toml";
inline const std::string kAuth = "auth.json";
inline const std::string kCatalog = "codex-relay-models.json";
inline const std::string kBackups = ".orvana-backups/";
inline const std::string kActive = kBackups + "active-state.json";
inline const std::string kOfficial = kBackups + "official-state.json";
inline const std::string kLegacy = kBackups + "legacy-restored-state.json";
inline const std::string kSnapshot = kBackups + "official-snapshot/";
inline const std::string kBoundKey = kBackups + "relay-snapshot/auth.json";

// The launcher's settings, beside the home, and their backup.
inline const std::string kSettings = "../settings/launcher-config.json";
inline const std::string kSettingsBackup = kSettings + ".bak";

// The managed files, the state records, the bound key and the settings.
inline const std::string kTrackedFiles[] = {
    kConfig, kAuth, kCatalog, kActive, kOfficial, kLegacy, kBoundKey, kSettings, kSettingsBackup};

using Files = std::map<std::string, std::string>;

// A user with one Codex home in use. File names are relative to that home.
class TestHome {
 public:
  enum Kind { kPersonal, kDedicated };

  // A personal home starts with a login and a commented config.toml; the other does not exist.
  explicit TestHome(Kind kind = kPersonal);

  FileContents read(const Path& name) const { return user.read(path / name); }
  void write(const Path& name, std::string_view bytes) const;
  void append(const Path& name, const std::string& bytes) const {
    write(name, *read(name) + bytes);
  }
  void replace(const Path& name, std::string_view from, std::string_view to) const;
  void remove(const Path& name) const { std::filesystem::remove_all(path / name); }
  mode_t permissions(const Path& name) const { return user.permissions(path / name); }
  // The tracked files, as far as they exist.
  Files state() const;
  // The entries of the backups directory whose names start like this.
  std::vector<Path> backups(std::string_view prefix) const;

  // What the commands do: accept edits where that is allowed, then apply `request`.
  Result<> switch_to_relay();
  Result<> switch_to_official() {
    const auto restored = TRY(leave_relay_in_personal_home(context, custom));
    return restored ? require_confirmed(*restored) : Result<>();
  }
  // Saves the settings as a command does after it has changed the home.
  Result<> save_settings(ProviderMode mode);
  // The two, with the save of the settings that follows as the commands make it.
  Result<> switch_to_relay_and_save();
  Result<> switch_to_official_and_save();

  ScratchDirectory user;
  FaultyFileSystem files;
  const Product product = test_product();
  UnixSeconds now = 1'800'000'000;
  SecretFilter secrets{"sk-"};
  CodexContext context{files, product, [this] { return now; }, user.path(), secrets};
  const Path path;
  const std::optional<std::string> custom;
  ApplyRelayConfigRequest request{product.relay_url, {"alpha", "beta"}, kKey, std::nullopt, custom};
  std::vector<ModelCapabilityRecord> records;
};

}  // namespace orvana
