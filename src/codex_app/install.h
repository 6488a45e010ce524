#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "codex_app/download.h"
#include "codex_config/context.h"

namespace orvana {

struct InstallRequest {
  // These are as the mirror listed them.
  std::string url;
  std::optional<std::string> sha256;
  std::string format;
  std::optional<uint64_t> bytes;

  std::optional<std::string> custom_app_path;
  DownloadSettings settings;
  // Holds the package while it is needed. One install at a time may use it.
  Path cache_directory;
  // Where the workspaces are noted, for `finish_noted_workspaces`.
  Path journal;
};

// Downloads a release, checks its digest and its signature, and puts it in the place of the Codex
// that is installed, else into the applications directory. Returns the bundle's path. A failure
// leaves every installed app as it was.
Result<Path> install_release(const CodexContext& context, const InstallRequest& request,
                             const ProgressReporter& report, std::stop_token stop);

}  // namespace orvana
