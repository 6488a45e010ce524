#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "codex_app/download.h"

// The mirror's list of Codex releases. docs/publishing.md describes the manifest.

namespace orvana {

// As the mirror lists it: nothing is checked until it is installed.
struct MirrorAsset {
  std::string target;
  std::string url;
  std::optional<std::string> sha256;
  std::optional<uint64_t> bytes;
  std::string format;

  static void fields(auto& self, auto&& field) {
    field("target", self.target);
    field("url", self.url);
    field("sha256", self.sha256);
    field("bytes", self.bytes);
    field("format", self.format);
  }
};

struct MirrorReleaseInfo {
  std::string version;
  std::optional<std::string> notes;
  // The one for this machine.
  std::optional<MirrorAsset> asset;
  // Marked by whoever knows the installed version: the highest version listed, and one below the
  // installed one.
  bool latest = false;
  bool older = false;

  static void fields(auto& self, auto&& field) {
    field("version", self.version);
    field("notes", self.notes);
    field("asset", self.asset);
    field("latest", self.latest);
    field("older", self.older);
  }
};

// At least one release, in the order of the manifest.
Result<std::vector<MirrorReleaseInfo>> fetch_mirror_releases(const DownloadSettings& settings,
                                                             std::string_view manifest_url,
                                                             std::stop_token stop);

}  // namespace orvana
