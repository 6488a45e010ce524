/*
 * Sets up a Codex home in a scratch directory and drives it through switches between the relay and
 * the official login. Reads and edits by the tests go straight to the disk, while the switches and
 * the saving of settings go through `files`. A planted fault therefore hits only the code under
 * test and never the checks around it.
 */
#include "codex_config/home_fixture.h"

#include "config/settings_file.h"

// These tests make hundreds of thousands of flushes, and none of them cuts the power.
extern "C" int fsync(int) {
  // Defined in the test program, this is used instead of the C library's fsync. The 0 tells
  // callers that the flush succeeded.
  return 0;
}

namespace orvana {

TestHome::TestHome(Kind kind)
    : path(user / (kind == kPersonal ? ".codex" : ".codex-morvent")),
      custom(kind == kPersonal ? std::optional(path.string()) : std::nullopt) {
  if (kind != kPersonal) return;
  write(kConfig, kOwnConfig);
  write(kAuth, kLogin);
}

void TestHome::write(const Path& name, std::string_view bytes) const {
  user.write(path / name, bytes, Access::kOwnerOnly);
}

void TestHome::replace(const Path& name, std::string_view from, std::string_view to) const {
  std::string bytes = read(name).value();
  // Changes the first match only. A text that does not occur makes std::string::replace throw, so
  // an edit cannot silently do nothing.
  write(name, bytes.replace(bytes.find(from), from.size(), to));
}

Files TestHome::state() const {
  Files state;
  for (const auto& name : kTrackedFiles) {
    // A missing file gets no entry, which keeps it apart from an empty one when two states are
    // compared.
    if (const FileContents bytes = read(name)) state[name] = *bytes;
  }
  return state;
}

std::vector<Path> TestHome::backups(std::string_view prefix) const {
  std::vector<Path> found;
  for (const auto& name : FileSystem().list(path / kBackups).value_or(std::vector<std::string>())) {
    if (name.starts_with(prefix)) found.push_back(path / kBackups / name);
  }
  return found;
}

Result<> TestHome::switch_to_relay() {
  // Edits have to be adopted first, because applying the relay would otherwise meet a home that
  // was changed since the last switch.
  TRY(adopt_codex_edits_in_relay_home(context, path));
  return require_confirmed(TRY(apply_relay_config_internal(context, request, records)).applied);
}

Result<> TestHome::save_settings(ProviderMode mode) {
  // The path goes through "..", which the system could not follow while the home does not exist,
  // so it is folded beforehand.
  const PersistedConfig config{.preferred_model = "alpha", .provider_mode = mode};
  TRY(save_persisted_config(files, (path / kSettings).lexically_normal(), config)
          .context("Codex 配置已切换，但启动器设置保存失败：{}"));
  return {};
}

Result<> TestHome::switch_to_relay_and_save() {
  // The settings are saved only after the home has changed. If the save fails, the home stays
  // switched, as the message says.
  TRY(switch_to_relay());
  return save_settings(ProviderMode::kRelay);
}

Result<> TestHome::switch_to_official_and_save() {
  TRY(switch_to_official());
  return save_settings(ProviderMode::kOfficial);
}

}  // namespace orvana
