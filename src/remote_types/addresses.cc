#include "remote_types/addresses.h"

#include "base/text.h"

namespace orvana {

Result<> require_tls_or_loopback(const Url& url, std::string_view label) {
  const std::string_view scheme = url.scheme();
  if (scheme == "https" || scheme == "wss") return {};
  if (scheme != "http" && scheme != "ws") return fail("{}必须以 https:// 开头", label);
  if (url.is_loopback()) return {};
  return fail(
      "{}必须使用 https:// 加密地址（仅本机调试地址 localhost / 127.0.0.1 可用 http://），"
      "以免 API 密钥被明文传输",
      label);
}

std::string address_or_default(std::string_view stored, std::string_view product_default) {
  return std::string(is_blank(stored) ? product_default : stored);
}

}  // namespace orvana
