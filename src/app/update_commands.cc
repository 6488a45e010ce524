#include "app/commands.h"

namespace orvana {
namespace {

Result<DownloadSettings> download_settings(Services& services) {
  const bool no_proxy = TRY(services.no_proxy_setting());
  return DownloadSettings{services.network(no_proxy)};
}

}  // namespace

Result<LauncherUpdateInfo> check_launcher_update(Services& services, std::stop_token stop) {
  const AppContext& context = services.context;
  if (!context.updater) {
    return fail("未配置自动更新，请到 {} 下载新版安装包", context.product.download_site);
  }
  const DownloadSettings settings = TRY(download_settings(services));
  const std::string& current = context.package.version;
  const auto update = TRY(find_update(settings, context.updater->feed_url, current, stop));
  *TRY(services.pending_update.lock()) = update;

  if (!update) return LauncherUpdateInfo{.current_version = current};
  return LauncherUpdateInfo{.current_version = current,
                            .available = true,
                            .version = update->version,
                            .notes = update->notes,
                            .pub_date = update->pub_date};
}

Result<bool> install_launcher_update(Services& services, std::stop_token stop) {
  DownloadSettings settings = TRY(download_settings(services));
  const std::optional<Path> lock = services.update_lock();
  if (lock) {
    TRY(services.files.create_directories(lock->parent_path(), Access::kOwnerOnly)
            .context("创建启动器设置目录失败 ({}): {}", lock->parent_path()));
  }
  const SelfUpdateContext context{.files = services.files,
                                  .task_activity = services.task_activity,
                                  .pending = services.pending_update,
                                  .installing = services.launcher_update,
                                  .copies_lock = lock,
                                  .journal = services.workspace_journal(),
                                  .settings = std::move(settings),
                                  .public_key = services.product().update_public_key.value_or(""),
                                  .executable = services.executable};
  return install_pending_update(context, services.progress_events("launcher-update-progress"),
                                std::move(stop));
}

void restart_after_update(Services& services, const CommandOutcome& answer) {
  if (answer && answer->text == "true") services.shell.restart();
}

}  // namespace orvana
