#include "config/url_rules.h"

#include "base/text.h"
#include "base/url.h"

namespace orvana {
namespace {

Result<Url> parse_http_url(std::string_view text) {
  if (is_blank(text)) return fail("节点地址不能为空");
  Url url = TRY(Url::parse(trim(text)).or_fail("节点地址格式无效，请输入完整 URL"));
  if (!url.is_http_or_https()) return fail("仅支持 http:// 或 https:// 协议地址");
  return url;
}

std::string without_final_slashes(const Url& url) {
  return std::string(trim_trailing(url.href(), '/'));
}

Result<std::string> normalize_with_default_path(std::string_view text, std::string_view path) {
  Url url = TRY(parse_http_url(text));
  if (trim_trailing(url.path(), '/').empty()) url.set_path(path);
  return without_final_slashes(url);
}

}  // namespace

Result<std::string> normalize_http_url(std::string_view text) {
  return without_final_slashes(TRY(parse_http_url(text)));
}

Result<std::string> normalize_endpoint_url(std::string_view text) {
  const Url url = TRY(parse_http_url(text));
  if (url.has_credentials()) return fail("节点地址格式无效，请输入完整 URL");
  return without_final_slashes(url);
}

Result<std::string> normalize_relay_base_url(std::string_view text) {
  return normalize_with_default_path(text, "/v1");
}

Result<std::string> normalize_mirror_manifest_url(std::string_view text) {
  return normalize_with_default_path(text, "/latest/manifest");
}

std::string effective_mirror_manifest_url(const Product& product,
                                          std::optional<std::string_view> setting) {
  const std::string_view text = trim(setting.value_or(""));
  if (equals_ignoring_ascii_case(text, product.placeholder_mirror_url)) {
    return product.mirror_manifest_url;
  }
  return normalize_mirror_manifest_url(text).value_or(product.mirror_manifest_url);
}

Result<std::string> enforce_locked_relay_base_url(const Product& product,
                                                  std::optional<std::string_view> requested) {
  if (requested && !is_blank(*requested) &&
      !equals_ignoring_ascii_case(TRY(normalize_relay_base_url(*requested)), product.relay_url)) {
    return fail("当前启动器已锁定官方直连专线，禁止修改中转网关");
  }
  return product.relay_url;
}

}  // namespace orvana
