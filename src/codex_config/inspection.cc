#include "codex_config/inspection.h"

#include <algorithm>

#include "base/text.h"
#include "codex_config/auth_file.h"
#include "codex_config/homes.h"
#include "codex_config/layout.h"
#include "codex_config/preview.h"
#include "codex_config/relay_settings.h"
#include "config/endpoints.h"
#include "config/masks.h"

namespace orvana {
namespace {

AuthFile read_auth_file(const CodexContext& context, const Path& path) {
  return AuthFile(context.files.read(path).ok(), context.secrets);
}

std::string shown_base_url(const Product& product, const std::string& url) {
  const bool is_relay = (to_ascii_lower(url) + '/').starts_with(product.relay_origin() + '/');
  return is_relay ? std::string(kRelayLineName) : url;
}

void describe_config(const CodexContext& context, const Path& path, CodexConfigSnapshot& report) {
  const FileContents text = context.files.read(path).ok();
  const toml::table config = config_or_empty(text);
  report.active_mode = is_on_relay(config)    ? ActiveMode::kRelay
                       : report.config_exists ? ActiveMode::kOfficial
                                              : ActiveMode::kUnconfigured;
  report.model_provider = config["model_provider"].value<std::string>();
  report.active_model = config["model"].value<std::string>();
  if (const auto url = provider_base_url(config)) {
    report.active_base_url = shown_base_url(context.product, *url);
  }
  if (text && !find_invalid_utf8(*text)) {
    report.sanitized_toml_preview = sanitized_toml_preview(context.product, *text);
  }
}

// The kind of credential that auth.json holds.
std::optional<std::string> read_auth_mode(const CodexContext& context, const Path& home) {
  return read_auth_file(context, managed_path(home, kAuthFile)).mode();
}

}  // namespace

Result<CodexConfigSnapshot> inspect_codex_config(const CodexContext& context, CustomHome custom) {
  FileSystem& files = context.files;
  const Path home = TRY(resolve_codex_home(context, custom));
  const Path config_path = managed_path(home, kConfigFile);
  const Path auth_path = managed_path(home, kAuthFile);
  const Path catalog_path = managed_path(home, kCatalogFile);
  const auto backups = files.list(backups_path(home));

  CodexConfigSnapshot report{
      .codex_home = path_text(home),
      .config_path = path_text(config_path),
      .auth_path = path_text(auth_path),
      .catalog_path = path_text(catalog_path),
      .config_exists = files.exists(config_path),
      .auth_exists = files.exists(auth_path),
      .catalog_exists = files.exists(catalog_path),
      .auth_mode = read_auth_mode(context, home),
      .has_relay_key_snapshot = read_relay_snapshot_api_key(context, home).has_value(),
      .backup_count = backups ? backups->size() : 0,
      .has_official_backup = files.exists(official_snapshot_path(home)),
  };
  if (const auto key = read_auth_api_key(context, home)) {
    report.masked_key = mask_api_key(context.product, *key);
  }
  // The personal login that a switch put aside is the user's too, and a peer may quote it.
  read_auth_file(context, managed_path(official_snapshot_path(home), kAuthFile));
  describe_config(context, config_path, report);
  return report;
}

std::optional<std::string> read_auth_api_key(const CodexContext& context, const Path& home) {
  return read_auth_file(context, managed_path(home, kAuthFile)).active_key();
}

std::optional<std::string> read_relay_snapshot_api_key(const CodexContext& context,
                                                       const Path& home) {
  return read_auth_file(context, relay_key_path(home)).stored_key();
}

Result<std::optional<std::string>> read_bound_or_active_key(const CodexContext& context,
                                                            const Path& home) {
  const auto read = [&](const Path& path) -> Result<AuthFile> {
    const FileContents bytes =
        TRY(read_optional_file(context.files, path).context("无法读取中转凭证：{}"));
    return AuthFile(bytes, context.secrets);
  };
  if (auto key = TRY(read(relay_key_path(home))).stored_key()) return key;
  return TRY(read(managed_path(home, kAuthFile))).active_key();
}

void hold_known_logins(const CodexContext& context, CustomHome custom) {
  for (const Path& home : known_codex_homes(context, custom)) {
    for (const Path& auth : {managed_path(home, kAuthFile), relay_key_path(home),
                             managed_path(official_snapshot_path(home), kAuthFile)}) {
      read_auth_file(context, auth);
    }
  }
}

bool is_home_on_relay(FileSystem& files, const Path& home) {
  return is_on_relay(config_or_empty(files.read(managed_path(home, kConfigFile)).ok()));
}

bool has_disabled_skill_rule(FileSystem& files, const Path& home) {
  const toml::table config = config_or_empty(files.read(managed_path(home, kConfigFile)).ok());
  const toml::array* rules = config["skills"]["config"].as_array();
  return rules && std::any_of(rules->begin(), rules->end(), [](const toml::node& rule) {
           return toml::node_view(rule)["enabled"].value_exact<bool>() == false;
         });
}

}  // namespace orvana
