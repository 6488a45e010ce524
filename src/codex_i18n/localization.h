#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "codex_app/installation.h"

// The Codex app's built-in Simplified Chinese takes two things: the locale in the Codex home, and a
// feature flag in the app's cache. The app's bundle is never touched.

namespace orvana {

struct LocalizationStatus {
  bool app_installed = false;
  std::optional<std::string> app_path;
  // Where the language state is kept: the app's Local Storage, once it exists.
  std::optional<std::string> asar_path;
  bool asar_exists = false;
  // The locale is Chinese, whether or not the flags were seeded.
  bool patched = false;
  // The version of the app whose flags were seeded, and the number of cache items that hold them.
  std::optional<std::string> patch_version;
  uint64_t entry_count = 0;
  bool has_backup = false;
  bool integrity_synced = true;
  std::string message;

  static void fields(auto& self, auto&& field) {
    field("app_installed", self.app_installed);
    field("app_path", self.app_path);
    field("asar_path", self.asar_path);
    field("asar_exists", self.asar_exists);
    field("patched", self.patched);
    field("patch_version", self.patch_version);
    field("entry_count", self.entry_count);
    field("has_backup", self.has_backup);
    field("integrity_synced", self.integrity_synced);
    field("message", self.message);
  }
};

// Never opens the app's database.
LocalizationStatus inspect_localization_status_for_with_home(const CodexContext& context,
                                                             const CodexInstallationInfo& app,
                                                             CustomHome custom);

struct LocalizationRequest {
  CodexInstallationInfo app;
  std::optional<std::string> custom_codex_home;
  // How long to wait for an app that is just letting go of its database.
  Duration lock_patience = std::chrono::seconds(1);
};

// The locale stays written when the flags cannot be seeded, which is a failure all the same.
Result<> apply_localization(CodexContext& context, const LocalizationRequest& request,
                            std::stop_token stop);

// While the app holds its database nothing changes, so that this can be asked for again. Flags that
// cannot be restored for any other reason do not keep the locale from being removed.
Result<> restore_localization(CodexContext& context, const LocalizationRequest& request,
                              std::stop_token stop);

}  // namespace orvana
