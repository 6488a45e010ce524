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

// A release or an asset that cannot be read is passed over: it may be meant for another platform,
// or for a newer version of this program.
struct ListedRelease {
  std::string version;
  std::optional<std::string> notes;

  static void fields(auto& self, auto&& field) {
    field("version", self.version, Absent::kDefault);
    field("notes", self.notes);
  }
};

Result<std::vector<MirrorAsset>> readable_assets(const OrderedJson& release) {
  const OrderedJson* assets = TRY(record_detail::find_field(release, "assets"));
  if (!assets) return {};
  if (!assets->is_array()) return fail("assets");
  std::vector<MirrorAsset> readable;
  for (const OrderedJson& asset : *assets) {
    if (auto read = read_json<MirrorAsset>(asset)) readable.push_back(std::move(read).take());
  }
  return readable;
}

std::optional<MirrorReleaseInfo> read_release(const OrderedJson& release) {
  auto listed = read_json<ListedRelease>(release);
  auto assets = readable_assets(release);
  if (!listed || !assets || is_blank(listed->version)) return std::nullopt;
  MirrorReleaseInfo info{.version = listed->version, .notes = listed->notes};
  const auto asset = std::ranges::find(*assets, platform_target(), &MirrorAsset::target);
  if (asset != assets->end()) info.asset = *asset;
  return info;
}

Result<const OrderedJson*> listed_releases(const OrderedJson& manifest) {
  if (!manifest.is_object()) return fail("");
  const OrderedJson* releases = TRY(record_detail::find_field(manifest, "releases"));
  if (releases && !releases->is_array()) return fail("");
  return releases;
}

}  // namespace

Result<std::vector<MirrorReleaseInfo>> fetch_mirror_releases(const DownloadSettings& settings,
                                                             std::string_view manifest_url,
                                                             std::stop_token stop) {
  const Url url = TRY(Url::parse(TRY(normalize_mirror_manifest_url(manifest_url))));
  const std::string text = TRY(fetch_listing(settings, url, kManifestWords, std::move(stop)));
  const OrderedJson manifest = TRY(parse_ordered_json(text).or_fail("镜像清单 JSON 格式无效"));
  const OrderedJson* listed = TRY(listed_releases(manifest).or_fail("镜像清单 JSON 格式无效"));

  std::vector<MirrorReleaseInfo> releases;
  for (size_t i = 0; listed && i < listed->size(); ++i) {
    if (auto info = read_release((*listed)[i])) releases.push_back(std::move(*info));
  }
  if (releases.empty()) return fail("镜像清单中未解析到任何可用版本记录");
  return releases;
}

}  // namespace orvana
