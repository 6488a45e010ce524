/*
 * Fetches the release feed, reads it as JSON and answers with the package for this machine if the
 * feed's version is newer. The version and notes are checked before the comparison, and the
 * platform is looked up only after it, so a copy that is up to date does not fail because its
 * platform is missing from the feed.
 */
#include "updater/feed.h"

#include <map>

#include "base/record.h"
#include "os/platform.h"
#include "updater/version.h"

namespace orvana {
namespace {

// A feed's version is repeated in every progress event, and its notes are shown whole.
constexpr size_t kMaxVersionLength = 64;
constexpr size_t kMaxNotesBytes = 16 << 10;

constexpr ListingWords kFeedWords{.name = "更新信息",
                                  .timed_out = "检查更新超时，请检查网络连接后重试",
                                  .unreachable = "无法连接更新服务器，请检查网络连接后重试"};

struct FeedPackage {
  std::string url;
  std::string signature;

  static void fields(auto& self, auto&& field) {
    field("url", self.url);
    field("signature", self.signature);
  }
};

struct Feed {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  // Keyed by the names that `platform_target` gives.
  std::map<std::string, FeedPackage> platforms;

  static void fields(auto& self, auto&& field) {
    field("version", self.version);
    field("notes", self.notes);
    field("pub_date", self.pub_date);
    field("platforms", self.platforms);
  }
};

}  // namespace

Result<std::optional<LauncherUpdate>> find_update(const DownloadSettings& settings,
                                                  std::string_view feed_url,
                                                  std::string_view current_version,
                                                  std::stop_token stop) {
  const Url address = TRY(Url::parse(feed_url));
  const std::string text = TRY(fetch_listing(settings, address, kFeedWords, std::move(stop)));
  const Feed feed = TRY(from_json_text<Feed>(text).or_fail("更新信息 JSON 格式无效"));
  // A version that is too long ends in the same failure as one that cannot be parsed.
  const auto version =
      feed.version.size() <= kMaxVersionLength ? Version::parse(feed.version) : std::nullopt;
  if (!version) return fail("更新信息中的版本号无效");
  if (feed.notes && feed.notes->size() > kMaxNotesBytes) {
    return fail("更新信息中的更新说明超过 {} KiB，已拒绝", kMaxNotesBytes >> 10);
  }
  // An equal version is no update either. `current_version` must itself be a valid version, since
  // its parse result is taken without a check.
  if (*version <= Version::parse(current_version).value()) return std::nullopt;

  const auto package = feed.platforms.find(platform_target());
  if (package == feed.platforms.end()) {
    return fail("新版本 v{} 暂无适用于本机（{}）的更新包", version->text(), platform_target());
  }
  // The feed's address is parsed only now, so a bad one fails the check only when that package
  // would be used.
  Url url = TRY(parse_package_url(package->second.url));
  return LauncherUpdate{version->text(), feed.notes, feed.pub_date, std::move(url),
                        package->second.signature};
}

}  // namespace orvana
