#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "codex_app/download.h"

// The feed of this application's own releases. docs/publishing.md describes it.

namespace orvana {

struct LauncherUpdate {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  // Of the package for this machine.
  Url url;
  std::string signature;
};

// Nothing unless the feed's version is newer than `current_version`.
Result<std::optional<LauncherUpdate>> find_update(const DownloadSettings& settings,
                                                  std::string_view feed_url,
                                                  std::string_view current_version,
                                                  std::stop_token stop);

}  // namespace orvana
