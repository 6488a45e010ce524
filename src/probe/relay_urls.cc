#include "probe/relay_urls.h"

#include <string>

#include "base/text.h"
#include "config/url_rules.h"

namespace orvana {
namespace {

Result<Url> ending_with(std::string_view address, std::string_view last_segment) {
  Url url = TRY(Url::parse(trim(address)).or_fail("中转网关地址格式无效"));
  std::string path(trim_trailing(url.path(), '/'));
  if (!path.ends_with(last_segment)) path += last_segment;
  url.set_path(path);
  url.clear_fragment();
  return url;
}

}  // namespace

Result<Url> build_models_url(std::string_view base_url) {
  return ending_with(TRY(normalize_relay_base_url(base_url)), "/models");
}

Result<Url> build_codex_manifest_url(std::string_view base_url) {
  Url url = TRY(build_models_url(base_url));
  url.append_query_pair("client_version", "0.169.0");
  return url;
}

Result<Url> build_health_url(std::string_view endpoint_url) {
  return ending_with(endpoint_url, "/health");
}

}  // namespace orvana
