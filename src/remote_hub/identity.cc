#include "remote_hub/identity.h"

#include <cstdlib>

#include "base/text.h"
#include "remote_types/addresses.h"

namespace orvana {

Result<Url> to_hub_ws_url(std::string_view address) {
  constexpr std::string_view kRunnerPath = "/ws/runner";
  address = trim_trailing(trim(address), '/');
  std::string text(address);
  if (address.starts_with("https://") || address.starts_with("http://")) {
    text.replace(0, 4, "ws").append(kRunnerPath);
  } else if (!address.starts_with("wss://") && !address.starts_with("ws://")) {
    return fail("云端 Hub 地址必须以 https:// 开头");
  } else if (!address.ends_with(kRunnerPath)) {
    text.append(kRunnerPath);
  }
  constexpr std::string_view kInvalid = "云端 Hub 地址格式无效";
  auto url = Url::parse(text);
  if (!url) return fail(kInvalid);
  TRY(refuse_user_info(*url, address, kInvalid));
  TRY(require_tls_or_loopback(*url, "云端 Hub 地址"));
  return url;
}

std::string default_device_name() {
  const char* user = std::getenv("USER");
  if (!user || find_invalid_utf8(user)) user = std::getenv("USERNAME");
  return trimmed_or_none(to_valid_utf8(user ? user : "")).value_or("PC") + "-Mac";
}

std::string hub_device_name(const CloudHubConfig& config) {
  const std::string name = config.device_name.value_or("");
  return is_blank(name) ? default_device_name() : name;
}

}  // namespace orvana
