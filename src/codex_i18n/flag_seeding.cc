#include "codex_i18n/flag_seeding.h"

#include "base/atomic_files.h"
#include "base/encoding.h"
#include "base/record.h"

namespace orvana {
namespace {

// The items that change when `edit`, given an item's key in hexadecimal, changes its flags.
Result<LocalStorage::Items> edit_flags(const std::optional<LocalStorage>& storage,
                                       const auto& edit) {
  LocalStorage::Items changes;
  if (!storage) return changes;
  for (const auto& [key, value] : TRY(storage->read(kFlagCacheNamePrefix))) {
    const auto cache = FlagCache::parse(value.text);
    if (!cache) continue;
    const FlagValues before = cache->flags();
    FlagValues after = before;
    for (auto& [place, flag] : after) edit(hex_encode(key), place, flag);
    if (after != before) changes[key] = {cache->text_with(after), value.is_wide};
  }
  return changes;
}

// A flag that is on may be so because it was seeded. Any other value came from the service since.
Json unseeded_value(const SeedingState& state, const std::string& item, const std::string& place,
                    const Json& flag) {
  const auto noted = state.earlier_values.find(item);
  const bool is_noted = noted != state.earlier_values.end() && noted->second.contains(place);
  return flag == true && is_noted ? noted->second.at(place) : flag;
}

}  // namespace

Result<SeedingState> FlagSeeder::read_state() const {
  const FileContents text = TRY(read_optional_file(files_, state_path_));
  if (!text) return SeedingState();
  return from_json_text<SeedingState>(*text).context("汉化状态文件已损坏，请删除后重试 ({}): {}",
                                                     state_path_);
}

Result<> FlagSeeder::write_state(const SeedingState& state) const {
  FileContents text;
  if (!state.earlier_values.empty()) text = to_json_text(state, JsonStyle::kPretty);
  TRY(write_or_remove_file(files_, state_path_, text, Access::kDefault));
  return {};
}

Result<> FlagSeeder::seed(std::optional<LocalStorage>& storage,
                          const std::optional<std::string>& app_version) const {
  const SeedingState old_state = TRY(read_state());
  SeedingState state{.app_version = app_version};
  const auto turn_on = [&](const std::string& item, const std::string& place, Json& flag) {
    state.earlier_values[item][place] = unseeded_value(old_state, item, place, flag);
    flag = true;
  };
  const auto changes = TRY(edit_flags(storage, turn_on));
  if (!changes.empty()) {
    // The values are noted before they are lost, and the items are counted only afterwards.
    TRY(write_state(state));
    TRY(storage->write(changes));
  }
  state.entry_count = state.earlier_values.size();
  if (!changes.empty() || state != old_state) TRY(write_state(state));
  if (state.entry_count > 0) return {};
  return fail(
      "已写入简体中文语言设置，但未找到 Codex 的功能开关缓存，尚未解锁；请先启动一次 Codex 后重试");
}

Result<> FlagSeeder::restore(std::optional<LocalStorage>& storage) const {
  const SeedingState state = TRY(read_state());
  const auto put_back = [&](const std::string& item, const std::string& place, Json& flag) {
    flag = unseeded_value(state, item, place, flag);
  };
  const auto changes = TRY(edit_flags(storage, put_back));
  if (storage) TRY(storage->write(changes));
  return write_state({});
}

}  // namespace orvana
