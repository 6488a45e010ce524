#include "codex_app/installation.h"

#include "base/text.h"
#include "codex_app/bundle.h"
#include "os/directories.h"
#include "os/platform.h"

namespace orvana {
namespace {

std::optional<Path> find_codex_app(const CodexContext& context,
                                   std::optional<std::string_view> custom_app_path) {
  if (const auto custom = trimmed_or_none(custom_app_path)) {
    Path bundle = trim_trailing(*custom, '/');
    if (bundle.is_absolute() && context.files.is_directory(bundle / "Contents")) return bundle;
  }
  std::vector<Path> directories = {context.product.applications_dir};
  if (context.user_home) directories.push_back(*context.user_home / "Applications");
  for (const Path& directory : directories) {
    for (const char* name : {"Codex.app", "ChatGPT.app"}) {
      const BundleInfo info = read_bundle_info(context.files, directory / name);
      if (info.identifier == context.product.codex_bundle_identifier) return directory / name;
    }
  }
  return std::nullopt;
}

std::optional<std::string> find_codex_cli(const CodexContext& context,
                                          const std::optional<Path>& bundle) {
  std::vector<Path> directories = search_path();
  if (bundle) directories.insert(directories.begin(), *bundle / "Contents/Resources");
  directories.insert(directories.end(), {"/opt/homebrew/bin", "/usr/local/bin"});
  if (context.user_home) directories.push_back(*context.user_home / ".local/bin");
  const auto tool = find_executable(context.files, "codex", directories);
  return tool ? std::optional(path_text(*tool)) : std::nullopt;
}

}  // namespace

CodexInstallationInfo detect_codex_installation(const CodexContext& context,
                                                std::optional<std::string_view> custom_app_path) {
  const std::optional<Path> bundle = find_codex_app(context, custom_app_path);
  CodexInstallationInfo found{.cli_path = find_codex_cli(context, bundle),
                              .platform_target = platform_target()};
  if (!bundle) return found;

  const BundleInfo info = read_bundle_info(context.files, *bundle);
  const Path executable = *bundle / "Contents/MacOS" / info.executable.value_or(bundle->stem());
  const Path asar = *bundle / "Contents/Resources/app.asar";
  found.installed = true;
  found.app_path = path_text(*bundle);
  if (is_executable_file(context.files, executable)) found.executable_path = path_text(executable);
  found.version = info.version;
  found.build_version = info.build_version;
  found.bundle_identifier = info.identifier;
  found.asar_path = path_text(asar);
  found.asar_exists = context.files.is_file(asar);
  return found;
}

}  // namespace orvana
