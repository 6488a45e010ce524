#include "config/url_rules.h"

#include "base/text.h"
#include "base/url.h"

namespace orvana {
namespace {

constexpr std::string_view kInvalidAddress = "节点地址格式无效，请输入完整 URL";
constexpr std::string_view kLockedRelay = "当前启动器已锁定官方直连专线，禁止修改中转网关";

// `with_user` is the refusal of an address that names a user.
Result<Url> parse_http_url(std::string_view text, std::string_view with_user = kInvalidAddress) {
  if (is_blank(text)) return fail("节点地址不能为空");
  Url url = TRY(Url::parse(trim(text)).or_fail(kInvalidAddress));
  if (!url.is_http_or_https()) return fail("仅支持 http:// 或 https:// 协议地址");
  TRY(refuse_user_info(url, trim(text), with_user));
  return url;
}

std::string without_final_slashes(const Url& url) {
  return std::string(trim_trailing(url.href(), '/'));
}

Result<std::string> normalize_with_default_path(std::string_view text, std::string_view path,
                                                std::string_view with_user = kInvalidAddress) {
  Url url = TRY(parse_http_url(text, with_user));
  if (trim_trailing(url.path(), '/').empty()) url.set_path(path);
  return without_final_slashes(url);
}

}  // namespace

Result<std::string> normalize_http_url(std::string_view text) {
  return without_final_slashes(TRY(parse_http_url(text)));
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
      !equals_ignoring_ascii_case(TRY(normalize_with_default_path(*requested, "/v1", kLockedRelay)),
                                  product.relay_url)) {
    return fail(kLockedRelay);
  }
  return product.relay_url;
}

}  // namespace orvana
