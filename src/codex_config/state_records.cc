#include "codex_config/state_records.h"

#include "codex_config/snapshots.h"

namespace orvana {
namespace {

Result<> check_source_snapshot(const CodexContext& context, const Path& home,
                               std::string_view name) {
  if (!name.starts_with(kBackupPrefix) || name.find_first_of("/\\") != name.npos ||
      name.contains("..")) {
    return fail("启动器活动配置来源无效");
  }
  if (TRY(validate_snapshot(context, backups_path(home) / name)).legacy) {
    return fail("启动器活动配置来源缺少现代快照清单，已拒绝猜测文件归属");
  }
  return {};
}

Result<> check_official_record(const CodexContext& context, const CapturedHome& home,
                               const ActiveConfigState& state) {
  const ValidSnapshot snapshot = TRY(validate_snapshot(context, official_snapshot_path(home.path)));
  if (snapshot.legacy || state.source_snapshot) return fail("官方受控配置缺少有效的原始恢复快照");
  for (const StateRecord other : {kActiveRecord, kLegacyRestoredRecord}) {
    if (TRY(read_config_state(context, home, other))) {
      return fail("官方与中转配置状态冲突，已停止写入或恢复");
    }
  }
  return {};
}

}  // namespace

std::string ActiveConfigState::text() const {
  return to_json_text(*this, JsonStyle::kPretty);
}

Result<OptionalState> read_config_state(const CodexContext& context, const CapturedHome& home,
                                        StateRecord record) {
  const FileContents& text = home.records[record];
  if (!text) return std::nullopt;
  auto state = TRY(from_json_text<ActiveConfigState>(*text).context("启动器活动配置状态无效：{}"));
  if (state.version != 1 && state.version != 2) {
    return fail("不支持的启动器活动配置状态版本：{}", state.version);
  }
  if (state.source_snapshot) {
    TRY(check_source_snapshot(context, home.path, *state.source_snapshot));
  }
  for (const auto& hash : state.hashes) {
    if (hash && !normalize_sha256(*hash)) return fail("启动器活动配置状态包含无效哈希");
  }
  return state;
}

Result<> ensure_unedited(const CapturedHome& home, const ActiveConfigState& state) {
  if (state.matches(home.contents)) return {};
  return fail("检测到切换后配置已被手动修改，已停止写入或恢复以避免静默覆盖");
}

Result<OptionalState> checked_config_state(const CodexContext& context, const CapturedHome& home,
                                           StateRecord record) {
  OptionalState state = TRY(read_config_state(context, home, record));
  if (!state) return state;
  if (record == kOfficialRecord) TRY(check_official_record(context, home, *state));
  TRY(ensure_unedited(home, *state));
  return state;
}

Result<PerStateRecord<OptionalState>> checked_config_states(const CodexContext& context,
                                                            const CapturedHome& home) {
  PerStateRecord<OptionalState> states;
  for (const StateRecord record : kStateRecords) {
    states[record] = TRY(checked_config_state(context, home, record));
  }
  return states;
}

}  // namespace orvana
