#include <algorithm>

#include "app/commands.h"
#include "skill_market/environment.h"
#include "skill_market/local_package.h"
#include "skill_market/queries.h"
#include "skill_market/search.h"

namespace orvana {
namespace {

Result<MarketClient> network_client(Services& services, std::stop_token stop) {
  const bool no_proxy = TRY(services.no_proxy_setting());
  return MarketClient::create(services.product(), services.context.package.version,
                              services.network(no_proxy), std::move(stop));
}

Result<MarketAccess> market_access(Services& services, std::stop_token stop) {
  MarketClient client = TRY(network_client(services, std::move(stop)));
  return MarketAccess{std::move(client), services.market, services.files, services.codex.user_home};
}

Result<SkillEnvironmentSettings> environment_settings(Services& services) {
  const auto state = TRY(services.launcher.lock());
  return SkillEnvironmentSettings{.provider_mode = state->config.provider_mode,
                                  .custom_codex_home = state->config.custom_codex_home,
                                  .custom_codex_app_path = state->config.custom_codex_app_path};
}

Result<Path> original_target(Services& services, const std::string& target_id,
                             const std::string& update_id) {
  if (target_id != "original:" + update_id) {
    return fail("更新只能写入原安装目录，请重新确认更新目标");
  }
  return TRY(find_installed_skill(services.market, update_id, "安装记录不存在，不能更新"))
      .install_root;
}

// The list that the page has shown is not trusted to hold still.
Result<Path> offered_target(Services& services, std::stop_token stop, const std::string& id) {
  const auto targets = TRY(get_skill_environment(services, std::move(stop))).targets;
  const auto target = std::ranges::find(targets, id, &SkillTarget::id);
  if (target == targets.end()) return fail("安装目标已变化，请刷新目录后重新选择");
  return target->path;
}

}  // namespace

Result<SkillEnvironment> get_skill_environment(Services& services, std::stop_token stop) {
  SkillEnvironmentSettings settings = TRY(environment_settings(services));
  settings.default_cwd = services.remote->default_cwd();
  return inspect_skill_environment(services.codex, services.skill_probe, settings, std::move(stop));
}

Result<std::vector<InstalledSkill>> list_installed_skills(Services& services, std::stop_token) {
  return services.market.storage([](Installer& installer) { return installer.list(); });
}

Result<std::vector<SearchPage>> search_skills(Services& services, std::stop_token stop,
                                              const std::string& query,
                                              std::optional<SkillSource> source, uint32_t page) {
  return search_market(TRY(network_client(services, std::move(stop))), query, source, page);
}

Result<SkillDetail> get_skill_detail(Services& services, std::stop_token stop,
                                     const SkillIdentity& identity) {
  return load_skill_detail(TRY(market_access(services, std::move(stop))), identity);
}

Result<std::string> read_prepared_skill(Services& services, std::stop_token,
                                        const std::string& token, const std::string& candidate_id) {
  return services.market.storage(
      [&](Installer& installer) { return installer.read_candidate(token, candidate_id); });
}

Result<PreparedInstall> prepare_skill_install(Services& services, std::stop_token stop,
                                              const SkillIdentity& identity) {
  return prepare_remote(TRY(market_access(services, std::move(stop))), identity);
}

Result<PreparedInstall> prepare_local_skill(Services& services, std::stop_token,
                                            const std::string& file_name,
                                            const std::string& data_base64) {
  return prepare_local_package(services.files, services.market, file_name, data_base64);
}

Result<InstalledSkill> commit_skill_install(Services& services, std::stop_token stop,
                                            const std::string& token,
                                            const std::string& candidate_id,
                                            const std::string& target_id,
                                            const OptionalText& update_id,
                                            const OptionalText& custom_target_path) {
  Path target;
  if (update_id) {
    target = TRY(original_target(services, target_id, *update_id));
  } else if (target_id == "custom") {
    target =
        TRY(resolve_custom_skill_target(services.codex.user_home, custom_target_path.value_or("")));
  } else {
    target = TRY(offered_target(services, std::move(stop), target_id));
  }
  return services.market.storage([&](Installer& installer) {
    return installer.install(token, candidate_id, target, update_id);
  });
}

Result<> discard_skill_install(Services& services, std::stop_token, const std::string& token) {
  return services.market.storage([&](Installer& installer) { return installer.discard(token); });
}

Result<SkillUpdate> check_skill_update(Services& services, std::stop_token stop,
                                       const std::string& id) {
  return check_for_skill_update(TRY(market_access(services, std::move(stop))), id);
}

Result<> uninstall_skill(Services& services, std::stop_token, const std::string& id) {
  return services.market.storage([&](Installer& installer) { return installer.uninstall(id); });
}

Result<> open_skill_directory(Services& services, std::stop_token, const std::string& id) {
  const Path directory = TRY(find_installed_skill(services.market, id)).install_path;
  if (!services.files.is_directory(directory)) return fail("技能安装目录已不存在");
  return services.shell.opener().open_path(directory).context("打开技能目录失败: {}");
}

}  // namespace orvana
