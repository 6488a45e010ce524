#include "codex_app/mirror.h"

#include <algorithm>

#include "base/record.h"
#include "base/text.h"
#include "config/url_rules.h"
#include "os/platform.h"

namespace orvana {
namespace {

constexpr ListingWords kManifestWords{.name = "镜像清单",
                                      .timed_out = "镜像清单拉取超时，请检查国内镜像地址或网络连接",
                                      .unreachable = "无法连接国内镜像源，请确认镜像地址配置正确"};

struct ListedRelease {
  std::string version;
  std::optional<std::string> notes;
  std::vector<MirrorAsset> assets;

  static void fields(auto& self, auto&& field) {
    field("version", self.version, Absent::kDefault);
    field("notes", self.notes);
    field("assets", self.assets, Absent::kDefault);
  }
};

struct Manifest {
  std::vector<ListedRelease> releases;

  static void fields(auto& self, auto&& field) {
    field("releases", self.releases, Absent::kDefault);
  }
};

}  // namespace

Result<std::vector<MirrorReleaseInfo>> fetch_mirror_releases(const DownloadSettings& settings,
                                                             std::string_view manifest_url,
                                                             std::stop_token stop) {
  const Url url = TRY(Url::parse(TRY(normalize_mirror_manifest_url(manifest_url))));
  const std::string text = TRY(fetch_listing(settings, url, kManifestWords, std::move(stop)));
  const Manifest manifest = TRY(from_json_text<Manifest>(text).or_fail("镜像清单 JSON 格式无效"));

  std::vector<MirrorReleaseInfo> releases;
  for (const ListedRelease& listed : manifest.releases) {
    if (is_blank(listed.version)) continue;
    releases.push_back({.version = listed.version, .notes = listed.notes});
    const auto asset = std::ranges::find(listed.assets, platform_target(), &MirrorAsset::target);
    if (asset != listed.assets.end()) releases.back().asset = *asset;
  }
  if (releases.empty()) return fail("镜像清单中未解析到任何可用版本记录");
  return releases;
}

}  // namespace orvana
