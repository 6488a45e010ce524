#include "codex_config/homes.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "codex_config/layout.h"
#include "config/settings_file.h"

namespace orvana {
namespace {

constexpr std::string_view kDedicatedRelayHomeName = ".codex-morvent";

Result<std::optional<std::string>> checked_custom_home(CustomHome custom) {
  auto home = trimmed_or_none(custom);
  if (home && !home->starts_with('/')) return fail("自定义 CODEX_HOME 必须为绝对路径");
  return home;
}

// ".." stays: what it means depends on links.
std::vector<Path> components(const Path& path) {
  std::vector<Path> kept;
  for (const Path& component : path) {
    if (!component.empty() && (component != "." || kept.empty())) kept.push_back(component);
  }
  return kept;
}

}  // namespace

Result<Path> resolve_codex_home(const CodexContext& context, CustomHome custom) {
  if (const auto home = TRY(checked_custom_home(custom))) return Path(*home);
  if (!context.user_home) return fail("无法定位当前用户主目录");
  return *context.user_home / kDedicatedRelayHomeName;
}

Result<Path> personal_codex_home(const CodexContext& context) {
  if (!context.user_home) return fail("无法定位个人账号的 Codex 配置目录");
  return *context.user_home / kPersonalCodexHomeName;
}

std::vector<Path> known_codex_homes(const CodexContext& context, CustomHome custom) {
  std::vector<Path> homes;
  const auto add = [&](const Path& home) {
    for (const Path& codex : {home, home / kPhoneHomeName}) {
      if (std::ranges::find(homes, codex) == homes.end()) homes.push_back(codex);
    }
  };
  for (const auto& home : {personal_codex_home(context), resolve_codex_home(context, std::nullopt),
                           resolve_codex_home(context, custom)}) {
    if (home) add(*home);
  }
  if (context.environment_codex_home) add(*context.environment_codex_home);
  return homes;
}

bool same_codex_home(FileSystem& files, const Path& a, const Path& b) {
  if (components(a) == components(b)) return true;
  const auto real_a = files.canonical(a);
  const auto real_b = files.canonical(b);
  return real_a && real_b && *real_a == *real_b;
}

Result<bool> is_personal_codex_home(const CodexContext& context, const Path& home) {
  return same_codex_home(context.files, home, TRY(personal_codex_home(context)));
}

Result<> set_codex_home(PersistedConfig& config, std::string_view value) {
  auto home = TRY(checked_custom_home(value));
  if (home == config.custom_codex_home) return {};
  std::vector<std::string>& former = config.former_codex_homes;
  if (auto old = trimmed_or_none(config.custom_codex_home);
      old && std::ranges::find(former, *old) == former.end()) {
    former.push_back(std::move(*old));
  }
  config.custom_codex_home = std::move(home);
  config.available_models.clear();
  config.model_capabilities.clear();
  config.model_directory_updated_at.reset();
  config.model_directory_error.reset();
  config.model_capability_scope.reset();
  config.masked_api_key.reset();
  config.advance_directory_generation();
  return {};
}

}  // namespace orvana
