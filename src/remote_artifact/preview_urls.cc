#include "remote_artifact/preview_urls.h"

#include <algorithm>

#include "base/text.h"
#include "remote_types/utilities.h"

namespace orvana {
namespace {

std::string_view after_scheme(std::string_view text) {
  const size_t separator = text.find("://");
  return separator == text.npos ? "" : text.substr(separator + 3);
}

Result<Url> parse_http_url(std::string_view text) {
  Url url = TRY(Url::parse(trim(text)).or_fail("预览链接 URL 格式无效"));
  if (!url.is_http_or_https()) return fail("预览链接必须使用 HTTP(S)");
  const std::string_view rest = after_scheme(text);
  if (url.has_credentials() || rest.substr(0, rest.find_first_of("/?#")).contains('@')) {
    return fail("预览链接不能包含用户信息");
  }
  return url;
}

bool is_valid_slug(std::string_view slug) {
  const auto is_plain = [](char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'z'); };
  return slug.size() >= 4 && slug.size() <= 32 && is_plain(slug.front()) &&
         std::ranges::all_of(slug, [&](char c) { return is_plain(c) || c == '_' || c == '-'; });
}

}  // namespace

Result<Url> validate_preview_origin(const Product& product, std::string_view preview_base_url,
                                    std::string_view hub_url) {
  Url service = TRY(parse_http_url(address_or_default(preview_base_url, product.preview_url)));
  TRY(require_tls_or_loopback(service, "预览托管地址"));
  if (service.path() != "/" || service.query() || service.has_fragment()) {
    return fail("专用预览地址只能包含 origin");
  }
  std::string hub = address_or_default(trim(hub_url), product.hub_url);
  if (hub.starts_with("ws://") || hub.starts_with("wss://")) hub.replace(0, 2, "http");
  if (service.has_same_origin(TRY(parse_http_url(hub).context("Hub 地址无效：{}")))) {
    return fail("专用预览 origin 不能与 Hub 登录源相同");
  }
  return service;
}

Result<std::string> validate_published_preview_url(const Url& service, std::string_view slug,
                                                   std::string_view link) {
  const Url url = TRY(parse_http_url(link));
  if (!url.has_same_origin(service)) return fail("预览服务返回链接 origin 不可信");
  if (url.query() || url.has_fragment()) return fail("预览服务返回链接不能包含查询或片段");
  const std::string path = fmt::format("/s/{}/", slug);
  const std::string_view rest = after_scheme(trim(link));
  const std::string_view written_path = rest.substr(std::min(rest.find('/'), rest.size()));
  if (!is_valid_slug(slug) || url.path() != path || written_path != path) {
    return fail("预览服务返回链接路径或 slug 不符合协议");
  }
  return url.href();
}

}  // namespace orvana
