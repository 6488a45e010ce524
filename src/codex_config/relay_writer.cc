#include "codex_config/relay_writer.h"

#include <algorithm>

#include "base/text.h"
#include "codex_config/auth_file.h"
#include "codex_config/backup_files.h"
#include "codex_config/home_change.h"
#include "codex_config/homes.h"
#include "codex_config/relay_settings.h"
#include "codex_config/snapshots.h"
#include "codex_config/state_records.h"
#include "config/url_rules.h"
#include "model_capabilities/catalog.h"

namespace orvana {
namespace {

Json build_model_catalog_json_with_home_and_capabilities(std::span<const std::string> models,
                                                         ModelRecords records, UnixSeconds now) {
  Json catalog = {{"models", Json::array()}};
  for (const std::string& model : models) {
    catalog["models"].push_back(
        codex_catalog_entry_for_record_at(model, find_model_record(model, records), now));
  }
  return catalog;
}

std::string catalog_text(std::span<const std::string> models, ModelRecords records,
                         UnixSeconds now) {
  return to_json_text(build_model_catalog_json_with_home_and_capabilities(models, records, now),
                      JsonStyle::kPretty);
}

Result<std::string> choose_model(const ApplyRelayConfigRequest& request) {
  if (const auto preferred = trimmed_or_none(request.preferred_model)) {
    return selected_model(*preferred, request.models);
  }
  if (request.models.empty()) return fail("模型目录为空；未切换中转配置，请刷新目录后重试。");
  return request.models.front();
}

// The new auth.json, or nothing when there is no key. Codex sends whatever that file holds to the
// provider, so without a key it may only stay if it is a key that goes to the relay already.
Result<FileContents> choose_auth(const CodexContext& context,
                                 const ApplyRelayConfigRequest& request, const CapturedHome& home,
                                 const toml::table& old_config) {
  auto key = trimmed_or_none(request.api_key);
  if (!key) key = read_relay_snapshot_api_key(context, home.path);
  if (key) return AuthFile::text_for_key(*key);
  const FileContents& auth = home.contents[kAuthFile];
  if (auth && !(is_on_relay(old_config) && AuthFile(auth, context.secrets).active_key())) {
    return fail("{}", kNoRelayKeyMessage);
  }
  return std::nullopt;
}

FileUpdate relay_key_update(const Path& home, std::string auth) {
  return {relay_key_path(home), std::move(auth), Access::kOwnerOnly};
}

// The transaction keeps auth.json away while the provider changes. The key is bound first, so that
// after a crash it can be told from a key of the user's own.
std::vector<FileUpdate> switch_updates(const CapturedHome& home, const ManagedContents& written,
                                       std::optional<std::string> source_snapshot) {
  ManagedContents after = written;
  std::vector<FileUpdate> updates = {home.update(kCatalogFile, written[kCatalogFile])};
  if (const FileContents& auth = written[kAuthFile]) {
    updates.push_back(relay_key_update(home.path, *auth));
    updates.push_back(home.update(kAuthFile, auth));
  } else {
    after[kAuthFile] = home.contents[kAuthFile];
  }
  updates.push_back(home.update(kConfigFile, written[kConfigFile]));

  const ActiveConfigState state{
      .version = 2, .hashes = hashes_of(after), .source_snapshot = std::move(source_snapshot)};
  updates.push_back(home.update(kActiveRecord, state.text()));
  for (const StateRecord record : {kLegacyRestoredRecord, kOfficialRecord}) {
    if (home.records[record]) updates.push_back(home.update(record, std::nullopt));
  }
  return updates;
}

}  // namespace

Result<AppliedRelayConfig> apply_relay_config_internal(CodexContext& context,
                                                       const ApplyRelayConfigRequest& request,
                                                       ModelRecords records) {
  const Path path = TRY(resolve_codex_home(context, request.custom_codex_home));
  const HomeChange change = TRY(begin_home_change(context, path));
  const UnixSeconds now = context.clock();
  const std::string base_url = TRY(normalize_relay_base_url(request.base_url));
  const std::string model = TRY(choose_model(request));
  TRY(responses_request_decision(model, records, std::nullopt, now)
          .ensure_usable(model, std::nullopt));

  const CapturedHome home = TRY(create_and_capture_home(context, path));
  const auto states = TRY(checked_config_states(context, home));
  toml::table config = TRY(parse_config(home.contents[kConfigFile]));

  // Every refusal comes before the snapshots: repairing the file would outdate the official one.
  ManagedContents written;
  written[kAuthFile] = TRY(choose_auth(context, request, home, config));
  remove_unusable_model_settings(config, model, records, now);
  TRY(set_relay_settings(config, {base_url, model, managed_path(path, kCatalogFile)}));
  written[kConfigFile] = TRY(print_config(config));
  written[kCatalogFile] = catalog_text(request.models, records, now);

  const bool untracked =
      std::ranges::none_of(states, [](const OptionalState& state) { return state.has_value(); });
  const std::string backup = TRY(snapshot_backups(context, home, untracked));
  const OptionalState& active = states[kActiveRecord];
  const auto updates = switch_updates(home, written, active ? active->source_snapshot : backup);
  const Applied landed = TRY(apply_checked_file_transaction(context, updates, home.states()));
  AppliedRelayConfig applied{.model = model, .applied = landed};
  if (auto inspected = inspect_codex_config(context, request.custom_codex_home);
      !inspected && !applied.applied.unconfirmed) {
    applied.applied.unconfirmed = inspected.error();
  }
  return applied;
}

Result<Applied> save_relay_key_snapshot(CodexContext& context, const Path& home,
                                        std::string_view key) {
  const HomeChange change = TRY(begin_home_change(context, home));
  if (is_blank(key)) return fail("中转 API Key 不能为空");
  const FileUpdate update = relay_key_update(home, AuthFile::text_for_key(trim(key)));
  for (const Path& directory : {backups_path(home), update.path.parent_path()}) {
    TRY(create_lasting_directory(context.files, directory).context("创建中转密钥目录失败：{}"));
  }
  TRY(set_owner_only_directory_permissions(context.files, update.path.parent_path()));
  const FileContents before = TRY(read_optional_file(context.files, update.path));
  return apply_checked_file_transaction(context, {&update, 1}, {{update.path, before}});
}

std::string pick_default_model(std::optional<std::string_view> preferred,
                               std::span<const std::string> models) {
  if (preferred && !is_blank(*preferred)) return std::string(*preferred);
  return models.empty() ? "" : models.front();
}

bool relay_catalog_matches(const CodexContext& context, const Path& home,
                           std::span<const std::string> models, ModelRecords records) {
  return context.files.read(managed_path(home, kCatalogFile)).ok() ==
         catalog_text(models, records, context.clock());
}

bool relay_config_matches_optional_capabilities(const CodexContext& context, const Path& home,
                                                std::string_view model, ModelRecords records) {
  const FileContents text = context.files.read(managed_path(home, kConfigFile)).ok();
  if (!text || find_invalid_utf8(*text)) return true;
  const auto config = parse_config(text);
  return config && !has_unusable_model_settings(*config, model, records, context.clock());
}

}  // namespace orvana
