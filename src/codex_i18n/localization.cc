#include "codex_i18n/localization.h"

#include "codex_config/adoption.h"
#include "codex_config/homes.h"
#include "codex_config/locale_override.h"
#include "codex_i18n/flag_seeding.h"

namespace orvana {
namespace {

constexpr std::string_view kChineseLocale = "zh-CN";

Result<Path> storage_directory(const CodexContext& context) {
  if (!context.user_home) return fail("无法定位用户主目录");
  return *context.user_home / context.product.codex_storage_dir;
}

Result<SeedingState> read_seeding_state(const CodexContext& context) {
  return FlagSeeder(context.files, TRY(storage_directory(context))).read_state();
}

Result<> write_locale(CodexContext& context, CustomHome custom,
                      std::optional<std::string_view> locale) {
  TRY(adopt_codex_edits_in_relay_home(context, TRY(resolve_codex_home(context, custom))));
  return ensure_desktop_locale_override(context, custom, locale);
}

Result<> restore_flags(FileSystem& files, const Path& directory,
                       Result<std::optional<LocalStorage>, StorageError> opened) {
  auto storage = TRY(std::move(opened).context("{}"));
  return FlagSeeder(files, directory).restore(storage);
}

std::string describe(const LocalizationStatus& status, const Result<SeedingState>& state) {
  if (!status.app_installed) return "未检测到官方 Codex 应用";
  if (!state) return state.error();
  if (!status.patched) return "尚未启用官方内置简体中文";
  if (status.entry_count == 0) {
    return "已写入简体中文语言设置，但尚未完成离线解锁；请先启动一次 Codex，退出后重新同步";
  }
  return fmt::format("已启用官方内置简体中文（已解锁 {} 项离线缓存）", status.entry_count);
}

}  // namespace

LocalizationStatus inspect_localization_status_for_with_home(const CodexContext& context,
                                                             const CodexInstallationInfo& app,
                                                             CustomHome custom) {
  LocalizationStatus status{
      .app_installed = app.installed,
      .app_path = app.app_path,
      .patched = read_desktop_locale_override(context, custom) == kChineseLocale};
  if (const auto path = storage_directory(context); path && context.files.is_directory(*path)) {
    status.asar_path = path_text(*path);
    status.asar_exists = true;
  }
  const auto state = read_seeding_state(context);
  if (state && state->entry_count > 0) {
    status.patch_version = state->app_version;
    status.entry_count = state->entry_count;
  }
  status.message = describe(status, state);
  return status;
}

Result<> apply_localization(CodexContext& context, const LocalizationRequest& request,
                            std::stop_token stop) {
  if (!request.app.installed) return fail("未检测到官方 Codex 应用，无法启用简体中文");
  TRY(write_locale(context, request.custom_codex_home, kChineseLocale));
  const Path directory = TRY(storage_directory(context));
  auto storage =
      TRY(LocalStorage::open(context.files, directory, request.lock_patience, std::move(stop))
              .context("{}"));
  return FlagSeeder(context.files, directory).seed(storage, request.app.version);
}

Result<> restore_localization(CodexContext& context, const LocalizationRequest& request,
                              std::stop_token stop) {
  if (!request.app.installed) return fail("未检测到官方 Codex 应用");
  const Path directory = TRY(storage_directory(context));
  Result<> flags;
  if (const auto state = read_seeding_state(context); !state) {
    flags = std::unexpected(state.error());
  } else if (!state->earlier_values.empty()) {
    auto opened = LocalStorage::open(context.files, directory, request.lock_patience, stop);
    if (!opened && opened.error().is_locked) return std::unexpected(opened.error().message);
    flags = restore_flags(context.files, directory, std::move(opened));
  }
  TRY(write_locale(context, request.custom_codex_home, std::nullopt));
  return std::move(flags).context("清理 Statsig 离线中文缓存失败: {}");
}

}  // namespace orvana
