#include "app/run.h"

#include "app/commands.h"
#include "app/main_window.h"
#include "app/model_directory.h"
#include "app/navigation_guard.h"
#include "base/atomic_files.h"
#include "codex_app/replacement.h"
#include "codex_config/home_change.h"
#include "codex_config/inspection.h"
#include "config/settings_file.h"
#include "model_capabilities/policy.h"
#include "os/descriptor_limit.h"
#include "os/directories.h"
#include "os/own_program.h"
#include "os/running_copies.h"
#include "os/signals.h"
#include "os/thread.h"
#include "skill_market/download_directory.h"

namespace orvana {
namespace {

AppContext generate_context(std::string_view product_overlay, std::string_view version) {
  std::optional<Result<AppContext>> context;
  const auto build = [&] { context = build_app_context(product_overlay, version); };
  if (!run_on_thread("app-context", 8 << 20, build)) {
    fatal("unable to create thread with 8MiB stack");
  }
  if (!*context) {
    fatal(fmt::format("creating the generated application context failed: {}", context->error()));
  }
  return std::move(*context).take();
}

Path configuration_directory(const Product& product, const UserDirectories& directories) {
  return directories.configuration ? *directories.configuration / product.identifier : ".";
}

InnerLauncherState load_launcher_state(const AppContext& context, FileSystem& files,
                                       const UserDirectories& directories,
                                       const Path& configuration) {
  const Product& product = context.product;
  InnerLauncherState state;
  state.config_path = configuration / "launcher-config.json";
  state.config = load_persisted_config(files, state.config_path, directories.home);
  state.config.relay_base_url = product.relay_url;
  state.endpoints =
      merge_candidate_endpoints(builtin_endpoints(product), {}, state.config.custom_endpoint_url);
  state.launcher_url = resolve_local_launcher_url(
      /*is_development_build=*/false, context.development_url,
      /*is_served_over_http=*/false, context.main_window.use_https_scheme);
  return state;
}

// The folders that hold the application's own may be links, as dotfile managers make them; what
// the installer creates below them may not.
SkillMarketState make_skill_market(const Product& product, FileSystem& files,
                                   const UserDirectories& directories, const Path& configuration,
                                   const Path& cache) {
  std::vector<Path> own_folders = {cache, cache / product.identifier, configuration};
  for (const auto& folder : {directories.home, directories.configuration}) {
    if (folder) own_folders.push_back(*folder);
  }
  return SkillMarketState(Installer(files, unix_timestamp_secs, configuration,
                                    cache / product.identifier / "skill-market", rename_exclusively,
                                    own_folders));
}

BridgeContextProvider make_bridge_ctx_provider(Services& services) {
  return [&services]() -> Result<BridgeRuntimeContext> {
    const auto state = services.launcher.lock_or_stop();
    const PersistedConfig& config = state->config;
    auto scope = TRY(current_relay_scope(services.codex, config));
    auto models = scoped_model_directory(services.codex, config, scope).models;
    return BridgeRuntimeContext{.custom_codex_app_path = config.custom_codex_app_path,
                                .custom_codex_home = config.custom_codex_home,
                                .former_codex_homes = config.former_codex_homes,
                                .preferred_model = config.preferred_model,
                                .available_models = model_ids(models),
                                .capabilities = std::move(models),
                                .credential_scope = std::move(scope),
                                .direct_connection = config.direct_connection};
  };
}

void add_remote_manager(Services& services, const AppContext& context, Shell& shell,
                        const Path& directory) {
  const std::string& version = context.package.version;
  services.remote.emplace(
      RemoteManager::Setup{.codex = services.codex,
                           .task_activity = services.task_activity,
                           .config_path = directory / "remote-channels.json",
                           .app_version = version,
                           .context = make_bridge_ctx_provider(services),
                           .changed = [&shell] { shell.emit("remote-channels-updated", {"null"}); },
                           .platforms = make_remote_platforms(services.codex, version)});
}

// How long a new program may take from the restart until its loop runs.
constexpr auto kStartPatience = std::chrono::seconds(30);

// Shown on the page for the rest of the run.
void tell_at_start(Services& services, const std::string& text) {
  const auto state = services.launcher.lock();
  if (!state) return;
  std::optional<std::string>& notice = (*state)->config.config_notice;
  notice = notice ? fmt::format("{} {}", *notice, text) : text;
}

// A kill leaves the writers' temporary files behind, and they may hold a key or a login; the
// journals of changes to Codex homes that it cut short; and the workspaces of installs and updates,
// which may hold a whole app or the only copy of the old one. An update's new program that never
// came up leaves this program in place, which says so.
void remove_leftovers_of_earlier_runs(Services& services, const Path& settings_directory) {
  remove_leftover_temporary_files(services.files, settings_directory, process_exists);
  if (finish_noted_workspaces(services.files, services.workspace_journal(), process_exists)) {
    tell_at_start(services,
                  fmt::format("新版本无法启动，已恢复到 {}", services.context.package.version));
  }
  const auto custom = services.copy_settings().value_or(PersistedConfig{}).custom_codex_home;
  settle_codex_homes(services.codex, custom, process_exists);
  DownloadDirectory::remove_leftovers(services.files, process_exists);
  services.market
      .storage([](Installer& installer) -> Result<> {
        installer.remove_leftovers_of_earlier_runs(process_exists);
        return {};
      })
      .ignore();
}

struct Successor {
  OwnProgram program;
  Path new_program;
  Path up_mark;

  std::error_code start() const { return program.hand_over(new_program, up_mark, kStartPatience); }
};

// The program to start next, if an update asked for that.
Result<std::optional<Successor>> run_until_quit(const AppContext& context, Platform& platform,
                                                Opener& opener) {
  TRY(platform.connect_to_window_system(context));
  const UserDirectories directories = find_user_directories();
  const Path configuration = configuration_directory(context.product, directories);
  QuitSignals quit_signals(TRY(Pipe::create().context("{}")));

  FileSystem files;
  const Path cache = directories.cache.value_or(system_temporary_directory(files));
  OwnProgram program = TRY(OwnProgram::find(files).context("cannot find the program: {}"));
  SecretFilter secrets(context.product.key_prefix);
  Shell shell(context, platform, opener, files, secrets);
  Services services{
      .context = context,
      .shell = shell,
      .files = files,
      .clock = unix_timestamp_secs,
      .cache_directory = cache / context.product.identifier,
      .executable = program.executable,
      .launcher = LauncherState(load_launcher_state(context, files, directories, configuration)),
      .codex = {.files = files,
                .product = context.product,
                .clock = unix_timestamp_secs,
                .user_home = directories.home,
                .secrets = secrets,
                .settings_directory = configuration,
                .environment_codex_home = directories.codex_home},
      .market = make_skill_market(context.product, files, directories, configuration, cache),
      .skill_probe = SkillProbe(files)};
  // This process may be the new program of an update, which its old one started where it was
  // unpacked; it is put in place once the loop runs.
  std::optional<HandedOverUpdate> trial =
      HandedOverUpdate::find(files, services.workspace_journal(), program.executable);
  if (trial) program.executable = services.executable = trial->executable();
  add_remote_manager(services, context, shell, configuration);
  remove_leftovers_of_earlier_runs(services, configuration);
  hold_known_logins(services.codex,
                    services.copy_settings().value_or(PersistedConfig{}).custom_codex_home);
  const bool no_proxy = TRY(services.no_proxy_setting());
  services.remote->auto_start_enabled_channels(no_proxy);

  TaskGroup tasks;
  const Dispatcher dispatcher(command_table(services), tasks);
  TRY(create_main_window(services, dispatcher));

  tasks.spawn([&](std::stop_token stop) {
    if (quit_signals.wait(stop)) platform.post([&] { platform.quit(); });
  });
  // Before any call is answered, so that each sees the update in place.
  if (trial) platform.post([&] { std::ignore = trial->finish(); });
  platform.run();
  tasks.stop_and_wait();
  if (!shell.wants_restart()) return std::nullopt;
  const auto update =
      HandedOverUpdate::find(files, services.workspace_journal(), program.executable);
  if (!update) return fail("the update to restart into is not noted");
  return Successor{std::move(program), update->program(), update->up_mark()};
}

}  // namespace

void run(Platform& platform, Opener& opener, std::string_view product_overlay,
         std::string_view version) {
  ignore_broken_pipes();
  raise_descriptor_limit();
  const AppContext context = generate_context(product_overlay, version);
  const auto successor =
      run_until_quit(context, platform, opener).context("error while running Orvana: {}");
  if (!successor) fatal(successor.error());
  if (*successor) fatal("cannot restart Orvana: " + (*successor)->start().message());
}

bool prints_version(std::span<char*> arguments, std::string_view version) {
  if (arguments.size() != 1 || std::string_view(arguments[0]) != "--version") return false;
  fmt::print("{}\n", version);
  std::fflush(stdout);
  return true;
}

}  // namespace orvana
