#include "codex_config/adoption.h"

#include "codex_config/home_change.h"
#include "codex_config/homes.h"
#include "codex_config/relay_settings.h"
#include "codex_config/state_records.h"

namespace orvana {

Result<> adopt_codex_edits_in_relay_home(CodexContext& context, const Path& home) {
  if (!TRY(is_personal_codex_home(context, home))) {
    TRY(adopt_dedicated_relay_home_config_edits(context, home));
  }
  return {};
}

Result<bool> adopt_dedicated_relay_home_config_edits(CodexContext& context, const Path& path) {
  const HomeChange change = TRY(begin_home_change(context, path));
  const CapturedHome home = TRY(capture_managed_files(context, path));
  OptionalState active = TRY(read_config_state(context, home, kActiveRecord));
  if (!active || active->matches(home.contents)) return false;

  active->hashes[kConfigFile] = hashes_of(home.contents)[kConfigFile];
  if (!active->matches(home.contents)) {
    return fail("中转配置目录中的 auth.json 或模型目录被外部修改，已停止写入以避免覆盖");
  }
  if (!is_on_relay(config_or_empty(home.contents[kConfigFile]))) {
    return fail("中转配置目录的 config.toml 已不再使用中转服务商，已停止写入以避免覆盖");
  }
  TRY(atomic_write_bytes_with_mode(context.files, state_record_path(path, kActiveRecord),
                                   active->text(), Access::kOwnerOnly));
  return true;
}

}  // namespace orvana
