/*
 * Builds a temporary Codex home, user home and project, plants one skill in each, and works out
 * from a `skills/list` answer which of them Codex found. `create` fills `probes_` through `plant`;
 * `command` then points a process at the same directories, and `discovered_roots` matches the
 * answer against `probes_`. The path comparisons rest on `root_` being canonical, because the
 * paths in the answer are resolved before they are compared.
 */
#include "skill_market/probe_workspace.h"

#include <algorithm>
#include <utility>

#include "base/crypto.h"
#include "base/text.h"
#include "codex_config/environment.h"
#include "os/directories.h"

namespace orvana {
namespace {

// Each variable by which a program finds somewhere to write, and its place in the workspace.
constexpr std::pair<const char*, const char*> kDirectories[] = {
    {"CODEX_HOME", "codex-home"},
    {"HOME", "user-home"},
    {"USERPROFILE", "user-home"},
    {"PWD", "project"},
    {"XDG_CONFIG_HOME", "user-home/.config"},
    {"XDG_CACHE_HOME", "user-home/.cache"},
    {"XDG_DATA_HOME", "user-home/.local/share"},
    {"XDG_STATE_HOME", "user-home/.local/state"},
    {"APPDATA", "user-home/AppData/Roaming"},
    {"LOCALAPPDATA", "user-home/AppData/Local"},
    {"TMPDIR", "tmp"},
    {"TMP", "tmp"},
    {"TEMP", "tmp"}};

}  // namespace

ProbeWorkspace::ProbeWorkspace(FileSystem& files, TemporaryDirectory directory, Path root)
    : files_(files), directory_(std::move(directory)), root_(std::move(root)) {}

Result<ProbeWorkspace> ProbeWorkspace::create(FileSystem& files) {
  const Path parent = system_temporary_directory(files);
  TemporaryDirectory directory = TRY(TemporaryDirectory::create(files, parent, "codex-skill-probe-")
                                         .context("创建私有技能探测目录失败: {}"));
  // The temporary directory may be reached through a symbolic link. Without this step the resolved
  // paths in Codex's answer would not equal those of the probes.
  const Path root = TRY(files.canonical(directory.path()).context("{}"));
  // Its path is sent to Codex as JSON.
  if (find_invalid_utf8(root.native())) return fail("技能探测目录包含无法显示的路径字符");

  ProbeWorkspace workspace(files, std::move(directory), root);
  // `discovered_roots` reports in the order of planting, so these three calls follow the order of
  // `SkillRoot`.
  TRY(workspace.plant(SkillRoot::kCodexHome, "codex", root / "codex-home/skills"));
  TRY(workspace.plant(SkillRoot::kUser, "user", root / "user-home/.agents/skills"));
  TRY(workspace.plant(SkillRoot::kProject, "project", root / "project/.agents/skills"));
  for (const auto& [variable, place] : kDirectories) {
    TRY(files.create_directories(root / place).context("{}"));
  }
  // Keeps Codex from looking for the project's root further up.
  TRY(files.create_directories(root / "project/.git").context("{}"));
  return workspace;
}

Result<> ProbeWorkspace::plant(SkillRoot kind, std::string_view label,
                               const Path& skills_directory) {
  // The random part makes a match by name mean this very probe, and not a skill that was there
  // before.
  const std::string name = fmt::format("launcher-probe-{}-{}", label, random_uuid());
  const Path path = skills_directory / name / "SKILL.md";
  const std::string text = fmt::format(
      "---\nname: {}\ndescription: Local skill discovery capability probe.\n---\n"
      "Discovery probe only.\n",
      name);
  TRY(files_.create_directories(path.parent_path()).context("创建技能探针失败: {}"));
  TRY(files_.write(path, text, Access::kDefault).context("写入技能探针失败: {}"));
  // The path needs no resolving: `root_` is canonical, and what lies below it was just created
  // under these names.
  probes_.push_back({kind, name, path});
  return {};
}

ProcessOptions ProbeWorkspace::command(const Path& program,
                                       std::vector<std::string> arguments) const {
  // With this one Codex would keep its databases in the user's own state.
  EnvironmentChanges environment{{"CODEX_SQLITE_HOME", std::nullopt}};
  remove_api_variables(environment);
  // The same table served `create`, so each of these variables names a directory that was made
  // there.
  for (const auto& [variable, place] : kDirectories) environment[variable] = root_ / place;
  return {.program = program,
          .arguments = std::move(arguments),
          .directory = project(),
          .environment = std::move(environment),
          .output = Stream::kPipe};
}

// A missing member becomes the empty path, which is not absolute and so matches nothing. A
// relative path is turned down because its meaning would depend on the current directory. A path
// that cannot be resolved does not match either.
bool ProbeWorkspace::leads_to(const Json& entry, std::string_view key, const Path& path) const {
  const Path named = string_member(entry, key).value_or("");
  return named.is_absolute() && files_.canonical(named).ok() == path;
}

// An error that does not say where it is may be about anything.
bool ProbeWorkspace::is_own_error(const Json& error) const {
  const auto named = string_member(error, "path");
  if (!named) return true;
  // A file that cannot be resolved is judged by the path as Codex gave it.
  const Path path = files_.canonical(*named).value_or(*named);
  // Compares whole components, so a root "/tmp/p-1" contains "/tmp/p-1/project" but not
  // "/tmp/p-10/project". An error outside the workspace does not count against the probe.
  return std::ranges::mismatch(root_, path).in1 == root_.end();
}

// An answer without the expected members, or without an entry for this project, is a failure. A
// probe that is merely absent from the skills is not: its root is left out, and the result may be
// empty.
Result<std::vector<SkillRoot>> ProbeWorkspace::discovered_roots(const Json& listing) const {
  const Json* data = array_member(listing, "data");
  if (!data) return fail("Codex skills/list 响应缺少 data");
  const auto ours = std::find_if(data->begin(), data->end(), [&](const Json& entry) {
    return leads_to(entry, "cwd", project());
  });
  if (ours == data->end()) return fail("Codex skills/list 未返回独立项目的结果");
  for (const Json& error : elements_of(*ours, "errors")) {
    if (is_own_error(error)) return fail("Codex skills/list 返回技能读取错误，暂不提供安装目录");
  }
  const Json* skills = array_member(*ours, "skills");
  if (!skills) return fail("Codex skills/list 响应缺少 skills");

  std::vector<SkillRoot> roots;
  for (const ProbeSkill& probe : probes_) {
    const auto is_probe = [&](const Json& skill) {
      // A skill with no `enabled` member is not taken as enabled.
      return bool_member(skill, "enabled") == true && string_member(skill, "name") == probe.name &&
             leads_to(skill, "path", probe.path);
    };
    if (std::any_of(skills->begin(), skills->end(), is_probe)) roots.push_back(probe.kind);
  }
  return roots;
}

// Only the second attempt's failure reaches the caller.
Result<> ProbeWorkspace::remove() const {
  // A process that has just been killed may still finish one write, and so spoil the first attempt.
  if (files_.remove_all(root_)) return {};
  return files_.remove_all(root_).context("清理独立技能探测目录失败: {}");
}

}  // namespace orvana
