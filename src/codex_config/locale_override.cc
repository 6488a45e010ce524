/*
 * Sets, removes and reads the desktop locale in a home's config.toml. A write captures the home,
 * edits the parsed table in memory, picks or creates the state record that the home is tracked by,
 * and puts file and record through one checked transaction. Reading takes no part in that and
 * turns each failure into no value.
 */
#include "codex_config/locale_override.h"

#include "base/text.h"
#include "codex_config/home_change.h"
#include "codex_config/homes.h"
#include "codex_config/relay_settings.h"
#include "codex_config/snapshots.h"
#include "codex_config/state_records.h"

namespace orvana {
namespace {

constexpr std::string_view kDesktopKey = "desktop";
constexpr std::string_view kLocaleKey = "localeOverride";

// True when the table changed.
Result<bool> edit_locale(toml::table& config, const std::optional<std::string>& locale) {
  if (!locale) {
    toml::table* desktop = config[kDesktopKey].as_table();
    // Nothing to erase counts as unchanged, so config.toml is not printed anew for it.
    if (!desktop || !desktop->erase(kLocaleKey)) return false;
    // A `desktop` table that held only the locale goes with it, while one with other keys stays.
    if (desktop->empty()) config.erase(kDesktopKey);
    return true;
  }
  // A missing key or a value that is not a string compares unequal, and so goes on to be written.
  if (config[kDesktopKey][kLocaleKey] == *locale) return false;
  toml::table* desktop = ensure_table(config, kDesktopKey);
  if (!desktop) return fail("desktop 配置不是表，已停止语言写入");
  desktop->insert_or_assign(kLocaleKey, *locale);
  return true;
}

// The state of the official snapshot, which is taken now unless it is there.
Result<ActiveConfigState> start_tracking(const CodexContext& context, const CapturedHome& home) {
  FileSystem& files = context.files;
  const Path path = official_snapshot_path(home.path);
  if (!files.exists(path)) {
    // The captured contents become the snapshot, so the files must still match them at this point.
    TRY(check_file_states(files, home.states()));
    TRY(write_snapshot_directory(files, path, home.contents));
  }
  const ValidSnapshot snapshot = TRY(validate_snapshot(context, path));
  if (snapshot.legacy) return fail("旧版快照无法证明当前官方配置归属，已停止语言写入");
  ActiveConfigState state{.hashes = hashes_of(snapshot.contents)};
  // An older snapshot may differ from the home as it is now, so its hashes are checked against the
  // captured files before they serve as the state.
  TRY(ensure_unedited(home, state));
  return state;
}

}  // namespace

Result<> ensure_desktop_locale_override(CodexContext& context, CustomHome custom,
                                        std::optional<std::string_view> locale) {
  const Path path = TRY(resolve_codex_home(context, custom));
  const HomeChange change = TRY(begin_home_change(context, path));
  const CapturedHome home = TRY(create_and_capture_home(context, path));
  auto states = TRY(checked_config_states(context, home));
  toml::table config = TRY(parse_config(home.contents[kConfigFile]));

  // The first record present wins, in this order; with none at all, `state` is the empty official
  // one, filled in below.
  const StateRecord record = states[kActiveRecord]           ? kActiveRecord
                             : states[kLegacyRestoredRecord] ? kLegacyRestoredRecord
                                                             : kOfficialRecord;
  OptionalState& state = states[record];
  // Without a record the current files would be snapshotted as official, which a relay config must
  // not become.
  if (!state && is_on_relay(config)) return fail("缺少有效的中转活动状态，已停止语言写入");

  // Every refusal of the file comes before the snapshot, which repairing it would outdate.
  ManagedContents after = home.contents;
  const bool edited = TRY(edit_locale(config, trimmed_or_none(locale)));
  if (edited) after[kConfigFile] = TRY(print_config(config));
  if (!state) state = TRY(start_tracking(context, home));
  // An unedited config.toml needs no write, only the check that nothing moved since the capture.
  // If the file is absent, the transaction still runs and stores the record.
  if (!edited && after[kConfigFile]) return check_file_states(context.files, home.states());

  // The record must carry the hashes of the edited contents, or the next check would take this
  // change for someone else's.
  state->hashes = hashes_of(after);
  const FileUpdate updates[] = {home.update(kConfigFile, after[kConfigFile]),
                                home.update(record, state->text())};
  return require_confirmed(TRY(apply_checked_file_transaction(context, updates, home.states())));
}

std::optional<std::string> read_desktop_locale_override(const CodexContext& context,
                                                        CustomHome custom) {
  const auto home = resolve_codex_home(context, custom);
  if (!home) return std::nullopt;
  const toml::table config =
      config_or_empty(context.files.read(managed_path(*home, kConfigFile)).ok());
  return trimmed_or_none(config[kDesktopKey][kLocaleKey].value<std::string_view>());
}

}  // namespace orvana
