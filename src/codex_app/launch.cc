#include "codex_app/launch.h"

#include "codex_config/adoption.h"
#include "codex_config/environment.h"
#include "codex_config/homes.h"
#include "codex_config/relay_writer.h"
#include "os/child_process.h"
#include "os/running_copies.h"

namespace orvana {
namespace {

constexpr int kExitPolls = 15;
constexpr Duration kExitPollInterval{120};

Result<> ensure_model_can_run(const ApplyRelayConfigRequest& request, ModelRecords records,
                              UnixSeconds now) {
  const std::string model = TRY(selected_model(request.preferred_model, request.models));
  TRY(ensure_codex_tools_usable(model, records, now));
  if (responses_request_decision(model, records, std::nullopt, now).responses_support ==
      SupportState::kUnsupported) {
    return fail("当前中转 Responses 声明不支持所选模型 `{}`；需要网关协议适配，桌面未启动。",
                model);
  }
  return {};
}

// The key that the home then runs on.
Result<std::string> prepare_relay_home(CodexContext& context, const Path& home,
                                       const PersistedConfig& config, ModelRecords records) {
  const ApplyRelayConfigRequest request{.base_url = context.product.relay_url,
                                        .models = model_ids(records),
                                        .api_key = read_relay_snapshot_api_key(context, home),
                                        .preferred_model = config.preferred_model,
                                        .custom_codex_home = config.custom_codex_home};
  if (!request.api_key) return fail("{}", kNoRelayKeyMessage);
  TRY(ensure_model_can_run(request, records, context.clock()));
  TRY(adopt_codex_edits_in_relay_home(context, home));
  const AppliedRelayConfig applied = TRY(apply_relay_config_internal(context, request, records));
  TRY(require_confirmed(applied.applied));
  if (auto key = read_auth_api_key(context, home)) return *std::move(key);
  return fail(
      "当前中转配置目录的 auth.json 尚未切入中转 API 密钥模式（仍为个人账号或为空），"
      "请先前往「密钥与中转线路」绑定 {}... 密钥后再启动。",
      context.product.key_prefix);
}

}  // namespace

Result<LaunchProfile> prepare_launch(CodexContext& context, const PersistedConfig& config,
                                     const ModelDirectory& directory) {
  LaunchProfile profile{.direct_connection = false};
  if (config.provider_mode == ProviderMode::kOfficial) {
    profile.home = TRY(personal_codex_home(context));
    // Codex refuses a CODEX_HOME that does not exist.
    TRY(context.files.create_directories(profile.home, Access::kOwnerOnly)
            .context("创建 CODEX_HOME 目录失败: {}"));
  } else {
    profile.home = TRY(resolve_codex_home(context, config.custom_codex_home));
    profile.relay_key = TRY(prepare_relay_home(context, profile.home, config, directory.models));
    // The official service is reached the way the user's own connection reaches it.
    profile.direct_connection = config.direct_connection;
  }
  return profile;
}

Result<Path> launchable_executable(const CodexInstallationInfo& installation) {
  if (!installation.installed) {
    return fail(
        "未检测到本机安装的官方 Codex 桌面端，请先通过「安装与镜像更新」一键安装或手动选择路径。");
  }
  if (!installation.executable_path) return fail("未找到官方 Codex 可执行文件，请重新检测或安装。");
  return *installation.executable_path;
}

Result<bool> quit_running_app(const CodexContext& context, const Path& executable,
                              std::stop_token stop) {
  const auto find = [&] {
    return find_running_copies(context.files, context.product.system_tools_dir, executable, stop)
        .context("无法确认 Codex 是否正在运行，未启动: {}");
  };
  std::vector<pid_t> running = TRY(find());
  const bool was_running = !running.empty();
  for (const pid_t process : running) ask_to_quit(process);
  for (int poll = 0; poll < kExitPolls && !running.empty(); ++poll) {
    TRY(sleep_for(kExitPollInterval, stop).context("{}"));
    running = TRY(find());
  }
  if (!running.empty()) return fail("正在运行的 Codex 未能退出，请手动退出后再启动。");
  return was_running;
}

Result<pid_t> start_app(const Path& executable, const LaunchProfile& profile) {
  ProcessOptions options{.program = executable,
                         .environment = codex_environment(profile.home, profile.direct_connection)};
  // In relay mode too, where a key of the user's own would be sent to the relay.
  remove_api_variables(options.environment);
  if (profile.relay_key) options.environment["OPENAI_API_KEY"] = profile.relay_key;
  if (profile.direct_connection) options.arguments = {"--no-proxy-server"};

  ChildProcess app =
      TRY(ChildProcess::spawn(options).context("启动官方 Codex 失败 ({}): {}", executable));
  const pid_t id = app.id();
  std::move(app).release();
  return id;
}

}  // namespace orvana
