#include "codex_config/phone_home.h"

#include <algorithm>

#include "codex_config/adoption.h"
#include "codex_config/homes.h"
#include "codex_config/inspection.h"
#include "codex_config/layout.h"
#include "codex_config/relay_writer.h"

namespace orvana {
namespace {

// Where other tools keep their keys and logins.
constexpr std::string_view kOtherToolsKeys[] = {".ssh",       ".aws",    ".gnupg", ".netrc",
                                                ".config/gh", ".docker", ".kube"};

// A link could lead the writer to the very login that this home is there to spare.
Result<Path> separate_phone_home(FileSystem& files, const Path& home) {
  Path path = home / kPhoneHomeName;
  auto found = files.status(path, Links::kKeep);
  if (is_not_found(found)) return path;
  const FileStatus status =
      TRY(std::move(found).context("无法检查手机运行目录，未修改个人配置：{}"));
  if (status.kind != FileStatus::Kind::kDirectory) {
    return fail(
        "手机运行目录 .orvana-remote 必须是独立普通目录，不能是链接或文件；未修改个人配置。");
  }
  return path;
}

Result<bool> is_up_to_date(const CodexContext& context, const Path& home,
                           const ApplyRelayConfigRequest& wanted, ModelRecords records) {
  const CodexConfigSnapshot report = TRY(inspect_codex_config(context, home.native()));
  const std::string& model = *wanted.preferred_model;
  return report.active_mode == ActiveMode::kRelay &&
         (model.empty() || model == report.active_model) &&
         read_auth_api_key(context, home) == wanted.api_key &&
         relay_catalog_matches(context, home, wanted.models, records) &&
         relay_config_matches_optional_capabilities(context, home, model, records);
}

bool runs_on_relay_key(const CodexContext& context, const Path& home) {
  const auto report = inspect_codex_config(context, home.native());
  return report && report->active_mode == ActiveMode::kRelay &&
         report->auth_mode == kApiKeyAuthMode && report->masked_key;
}

}  // namespace

std::optional<std::string> find_relay_key(const CodexContext& context, const Path& home) {
  auto key = read_relay_snapshot_api_key(context, home);
  if (key || !runs_on_relay_key(context, home)) return key;
  return read_auth_api_key(context, home);
}

Result<Path> prepare_remote_codex_home_with_capabilities(
    CodexContext& context, CustomHome custom, std::optional<std::string_view> model,
    std::span<const std::string> available_models, ModelRecords records) {
  Path home = TRY(resolve_codex_home(context, custom));
  auto key = find_relay_key(context, home);
  if (!key) return home;

  Path target = home;
  if (!runs_on_relay_key(context, home)) target = TRY(separate_phone_home(context.files, home));
  const ApplyRelayConfigRequest request{
      .base_url = context.product.relay_url,
      .models = {available_models.begin(), available_models.end()},
      .api_key = std::move(key),
      .preferred_model = pick_default_model(model, available_models),
      .custom_codex_home = target.native(),
  };
  if (TRY(is_up_to_date(context, target, request, records))) return target;

  if (!is_personal_codex_home(context, target).value_or(false)) {
    TRY(adopt_dedicated_relay_home_config_edits(context, target));
  }
  const AppliedRelayConfig applied = TRY(apply_relay_config_internal(context, request, records));
  TRY(require_confirmed(applied.applied));
  return target;
}

Result<PhonePlaces> hidden_from_phone(const CodexContext& context, CustomHome custom,
                                      std::span<const std::string> former, const Path& phone_home) {
  FileSystem& files = context.files;
  std::vector<Path> homes = known_codex_homes(context, custom);
  for (const std::string& home : former) {
    if (home.starts_with('/')) homes.emplace_back(home);
  }
  // A home may lie anywhere, even inside another one, whose place it then shows.
  PhonePlaces places{.shown = {phone_home}};
  for (const Path& home : homes) {
    if (!same_codex_home(files, home, phone_home)) places.hidden.push_back(home);
  }

  const Path backups = backups_path(phone_home);
  if (auto made = files.create_directory(backups, Access::kOwnerOnly);
      !made && !is_not_found(made) && made.error() != std::errc::file_exists) {
    return fail("创建备份目录失败: {}", made.error().message());
  }
  places.hidden.push_back(backups);
  if (context.settings_directory) places.hidden.push_back(*context.settings_directory);
  if (context.user_home) {
    for (const std::string_view place : kOtherToolsKeys) {
      places.hidden.push_back(*context.user_home / place);
    }
  }
  return places;
}

}  // namespace orvana
