#include "app/services.h"

#include "config/settings_file.h"

namespace orvana {

NetworkSettings Services::network(bool no_proxy) const {
  return {.no_proxy = no_proxy, .ca_file = product().ca_file};
}

RelayAccess Services::relay_access(const PersistedConfig& config) const {
  return {.product = product(), .network = network(config.no_proxy), .clock = clock};
}

ProgressReporter Services::progress_events(std::string event) const {
  return [this, event = std::move(event)](const InstallProgress& progress) {
    shell.emit(event, {to_json_text(progress)});
  };
}

Result<PersistedConfig> Services::copy_settings() {
  return TRY(launcher.lock())->config;
}

Result<bool> Services::no_proxy_setting() {
  return TRY(launcher.lock())->config.no_proxy;
}

namespace {

// A save whose folder could not be flushed has happened all the same, and is answered as such.
Result<> answer_of_save(const Written& written) {
  if (!written.unflushed) return {};
  return fail("启动器设置已保存，但未能确认已写入磁盘，断电后可能恢复为旧设置：{}",
              *written.unflushed);
}

}  // namespace

Result<> Services::save_settings(const InnerLauncherState& state) {
  return answer_of_save(TRY(save_persisted_config(files, state.config_path, state.config)));
}

Result<> Services::replace_settings(InnerLauncherState& state, PersistedConfig config,
                                    HomeSwitch home) {
  auto saved = save_persisted_config(files, state.config_path, config);
  if (home == HomeSwitch::kSwitched) {
    saved = std::move(saved).context("Codex 配置已切换，但启动器设置保存失败：{}");
  }
  const Written written = TRY(std::move(saved));
  state.config = std::move(config);
  if (home == HomeSwitch::kSwitched) {
    return answer_of_save(written).context("Codex 配置已切换，{}");
  }
  return answer_of_save(written);
}

}  // namespace orvana
