#include "lib/commands.h"

namespace orvana {

std::vector<Command> command_table(Services& services) {
  const CommandBinder bind(services);
  return {
      bind.immediate("get_launcher_state", get_launcher_state),
      bind.background("probe_endpoints", probe_endpoints),
      bind.immediate("switch_endpoint", switch_endpoint, "id"),
      bind.immediate("set_custom_endpoint", set_custom_endpoint, "url"),
      bind.immediate("set_no_proxy", set_no_proxy, "enabled"),
      bind.immediate("navigate_to_endpoint", navigate_to_endpoint, "id"),
      bind.immediate("open_external", open_external, "url"),
      bind.immediate("get_companion_dashboard", get_companion_dashboard),
      bind.immediate("open_key_console", open_key_console),
      bind.immediate("open_diagnostics", open_diagnostics),
      bind.background("verify_and_save_relay_key", verify_and_save_relay_key, "relayBaseUrl",
                      "apiKey", "preferredModel"),
      bind.background("refresh_model_directory", refresh_model_directory),
      bind.immediate("sync_codex_relay_config", sync_codex_relay_config, "relayBaseUrl",
                     "preferredModel", "customCodexHome", "preserveMode"),
      bind.immediate("switch_to_official_mode", switch_to_official_mode),
      bind.immediate("set_companion_options", set_companion_options, "directConnection",
                     "autoChineseLocale", "customCodexAppPath", "customCodexHome",
                     "mirrorManifestUrl", "relayBaseUrl"),
      bind.immediate("open_codex_home_dir", open_codex_home_dir),
      bind.immediate("set_onboarding_dismissed", set_onboarding_dismissed, "dismissed"),
      bind.immediate("get_remote_overview", get_remote_overview),
      bind.immediate("update_remote_settings", update_remote_settings, "defaultCwd", "sandboxMode",
                     "reasoningEffort", "autoPublishPreview", "previewBaseUrl", "cloudHubEnabled",
                     "cloudHubUrl", "cloudHubDeviceName", "rotatePairingCode"),
      bind.background("start_remote_qr_binding", start_remote_qr_binding, "channel"),
      bind.immediate("cancel_remote_qr_binding", cancel_remote_qr_binding),
      bind.background("save_feishu_remote_credentials", save_feishu_remote_credentials, "appId",
                      "appSecret", "domain"),
      bind.background("save_qq_remote_credentials", save_qq_remote_credentials, "appId",
                      "appSecret"),
      bind.immediate("start_remote_channel", start_remote_channel, "channel"),
      bind.immediate("stop_remote_channel", stop_remote_channel, "channel"),
      bind.immediate("unbind_remote_channel", unbind_remote_channel, "channel"),
      bind.background("get_skill_environment", get_skill_environment),
      bind.background("list_installed_skills", list_installed_skills),
      bind.background("search_skills", search_skills, "query", "source", "page"),
      bind.background("get_skill_detail", get_skill_detail, "identity"),
      bind.background("read_prepared_skill", read_prepared_skill, "token", "candidateId"),
      bind.background("prepare_skill_install", prepare_skill_install, "identity"),
      bind.background("prepare_local_skill", prepare_local_skill, "fileName", "dataBase64"),
      bind.background("commit_skill_install", commit_skill_install, "token", "candidateId",
                      "targetId", "updateId", "customTargetPath"),
      bind.background("discard_skill_install", discard_skill_install, "token"),
      bind.background("check_skill_update", check_skill_update, "id"),
      bind.background("uninstall_skill", uninstall_skill, "id"),
      bind.background("open_skill_directory", open_skill_directory, "id"),
  };
}

}  // namespace orvana
