/*
 * Parses and compares the addresses that decide where a preview is uploaded and which links are
 * accepted for it. The service address must be a bare origin other than the hub's, and a link is
 * then measured against that origin and its slug. A stored link runs through both steps again, so
 * it fails once the settings name another origin.
 */
#include "remote_artifact/preview_urls.h"

#include <algorithm>

#include "base/text.h"
#include "remote_types/addresses.h"

namespace orvana {
namespace {

// What follows the first "://", as it was written; empty without one.
std::string_view after_scheme(std::string_view text) {
  const size_t found = text.find("://");
  return found == std::string_view::npos ? "" : text.substr(found + 3);
}

bool has_query_or_fragment(const Url& url) {
  return url.href().find_first_of("?#") != std::string::npos;
}

bool is_valid_slug(std::string_view slug) {
  const auto is_plain = [](char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'z'); };
  // The size test comes first because `front` needs a character. "ab-1" passes, while "-ab1" and
  // "Ab12" do not.
  return slug.size() >= 4 && slug.size() <= 32 && is_plain(slug.front()) &&
         std::ranges::all_of(slug, [&](char c) { return is_plain(c) || c == '_' || c == '-'; });
}

Result<Url> parse_hub_url(std::string_view text) {
  std::string address(trim(text));
  // Replacing just the two letters "ws" keeps the "s" of "wss", so a hub on "wss" is compared as
  // "https".
  if (address.starts_with("ws://") || address.starts_with("wss://")) address.replace(0, 2, "http");
  return parse_http_url(address).context("Hub 地址无效：{}");
}

}  // namespace

PreviewAddresses PreviewAddresses::from(const PersistedRemoteConfig& config,
                                        const Product& product) {
  return {.preview_base_url = address_or_default(config.preview_base_url, product.preview_url),
          .hub_url = address_or_default(config.cloud_hub.hub_url, product.hub_url)};
}

Result<Url> parse_http_url(std::string_view text) {
  Url url = TRY(Url::parse(trim(text)).or_fail("预览链接 URL 格式无效"));
  if (!url.is_http_or_https()) return fail("预览链接必须使用 HTTP(S)");
  TRY(refuse_user_info(url, text, "预览链接不能包含用户信息"));
  return url;
}

Result<Url> validate_preview_origin(const PreviewAddresses& addresses) {
  Url service = TRY(parse_http_url(addresses.preview_base_url));
  TRY(require_tls_or_loopback(service, "预览托管地址"));
  if (service.path() != "/" || has_query_or_fragment(service)) {
    return fail("专用预览地址只能包含 origin");
  }
  const Url hub = TRY(parse_hub_url(addresses.hub_url));
  if (service.has_same_origin(hub)) return fail("专用预览 origin 不能与 Hub 登录源相同");
  return service;
}

Result<std::string> validate_published_preview_url(const Url& service, std::string_view slug,
                                                   std::string_view link) {
  const Url url = TRY(parse_http_url(link));
  if (!url.has_same_origin(service)) return fail("预览服务返回链接 origin 不可信");
  if (has_query_or_fragment(url)) return fail("预览服务返回链接不能包含查询或片段");

  const std::string expected = fmt::format("/s/{}/", slug);
  const std::string_view rest = after_scheme(trim(link));
  // Without a "/" the position is npos, and `min` turns that into an empty path where `substr`
  // would throw.
  const std::string_view written_path = rest.substr(std::min(rest.find('/'), rest.size()));
  // The path is compared as parsed and as written, because parsing resolves dots: "/s/x/../abcd/"
  // parses to "/s/abcd/", and only the written form shows the difference. The slug test keeps "/"
  // and "." out of `expected`.
  if (!is_valid_slug(slug) || url.path() != expected || written_path != expected) {
    return fail("预览服务返回链接路径或 slug 不符合协议");
  }
  return url.href();
}

Result<std::string> validate_saved_preview_url(const PreviewAddresses& addresses,
                                               std::string_view slug, std::string_view link) {
  return validate_published_preview_url(TRY(validate_preview_origin(addresses)), slug, link);
}

}  // namespace orvana
