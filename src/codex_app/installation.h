#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codex_config/context.h"

// Finding the Codex app and its command-line tool. Nothing here starts a process or writes.

namespace orvana {

struct CodexInstallationInfo {
  bool installed = false;
  std::optional<std::string> app_path;
  std::optional<std::string> executable_path;
  std::optional<std::string> version;
  std::optional<std::string> build_version;
  std::optional<std::string> bundle_identifier;
  std::optional<std::string> asar_path;
  bool asar_exists = false;
  // Found with no app installed too.
  std::optional<std::string> cli_path;
  std::string platform_target;

  static void fields(auto& self, auto&& field) {
    field("installed", self.installed);
    field("app_path", self.app_path);
    field("executable_path", self.executable_path);
    field("version", self.version);
    field("build_version", self.build_version);
    field("bundle_identifier", self.bundle_identifier);
    field("asar_path", self.asar_path);
    field("asar_exists", self.asar_exists);
    field("cli_path", self.cli_path);
    field("platform_target", self.platform_target);
  }
};

// The bundle at the custom path, whatever it calls itself; else the first one in the usual places
// that has Codex's identifier.
CodexInstallationInfo detect_codex_installation(const CodexContext& context,
                                                std::optional<std::string_view> custom_app_path);

}  // namespace orvana
