#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "codex_config/context.h"
#include "config/persisted_config.h"
#include "skill_market/records.h"
#include "skill_market/skill_probe.h"

// Where skills can be installed. Nothing here creates a directory.

namespace orvana {

// The settings that decide the targets.
struct SkillEnvironmentSettings {
  ProviderMode provider_mode;
  std::optional<std::string> custom_codex_home;
  std::optional<std::string> custom_codex_app_path;
  // Where phone-driven turns run. Unless it is absolute there is no project target.
  std::string default_cwd;
};

// Offers only what the installed `codex` is found to scan. A tool that is missing or cannot be
// probed is no failure: there are no targets then, and the notice says why.
Result<SkillEnvironment> inspect_skill_environment(const CodexContext& codex, SkillProbe& probe,
                                                   const SkillEnvironmentSettings& settings,
                                                   std::stop_token stop);

// A directory that the user typed: absolute, or under "~". What is there is the installer's to
// check.
Result<Path> resolve_custom_skill_target(const std::optional<Path>& user_home,
                                         std::string_view text);

}  // namespace orvana
