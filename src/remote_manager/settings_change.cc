/*
 * Checks the page's requested changes and writes them into a config field by field, returning at
 * the first refusal. RemoteManager::update_settings runs it inside a store commit, which discards
 * a half-changed config. Rules that span fields, such as an enabled hub needing an address, are
 * checked after those fields are merged.
 */
#include "remote_manager/settings_change.h"

#include "base/text.h"
#include "remote_hub/identity.h"
#include "remote_pairing/pairing.h"
#include "remote_types/addresses.h"

namespace orvana {
namespace {

constexpr size_t kDeviceNameLength = 40;

Result<std::string> checked_directory(FileSystem& files, std::string_view text) {
  text = trim(text);
  // A relative path is refused even if it exists, as its meaning would depend on the process's
  // current directory.
  if (Path(text).is_absolute() && files.is_directory(text)) return std::string(text);
  return fail("指定工作目录不存在：{}", quoted_excerpt(text));
}

Result<std::string> checked_preview_address(const Product& product, std::string_view text) {
  text = trim_trailing(trim(text), '/');
  // Input of blanks or a lone slash is empty by now and selects the product's own address.
  if (text.empty()) return product.preview_url;
  constexpr std::string_view kInvalid = "预览托管地址格式无效，请输入完整的 https:// 地址";
  const auto url = Url::parse(text);
  if (!url || !url->is_http_or_https() || !require_tls_or_loopback(*url, "")) return fail(kInvalid);
  TRY(refuse_user_info(*url, text, kInvalid));
  return std::string(text);
}

}  // namespace

Result<> RemoteSettingsChange::apply_to(PersistedRemoteConfig& config,
                                        const CodexContext& codex) const {
  if (default_cwd) config.default_cwd = TRY(checked_directory(codex.files, *default_cwd));
  config.sandbox_mode = sandbox_mode.value_or(config.sandbox_mode);
  config.reasoning_effort = reasoning_effort.value_or(config.reasoning_effort);
  config.auto_publish_preview = auto_publish_preview.value_or(config.auto_publish_preview);
  if (preview_base_url) {
    config.preview_base_url = TRY(checked_preview_address(codex.product, *preview_base_url));
  }

  CloudHubConfig& hub = config.cloud_hub;
  if (cloud_hub_url) {
    hub.hub_url = trim(*cloud_hub_url);
    // An empty address is accepted here, because it is a mistake only while the hub is enabled,
    // which is known further down.
    if (!hub.hub_url.empty()) TRY(to_hub_ws_url(hub.hub_url));
  }
  if (cloud_hub_device_name) {
    // Trimmed again after the cut, which can end on a space: 39 letters, a space and more text
    // leave the 39 letters.
    hub.device_name =
        trimmed_or_none(first_characters(trim(*cloud_hub_device_name), kDeviceNameLength));
  }
  hub.enabled = cloud_hub_enabled.value_or(hub.enabled);
  // Clearing the address of a running hub would send the key to one that the user never chose.
  const bool hub_is_concerned = cloud_hub_enabled || cloud_hub_url;
  // A change to, say, the sandbox mode alone is not refused because of a hub address that was
  // already blank.
  if (hub_is_concerned && hub.enabled && is_blank(hub.hub_url)) {
    return fail("请先填写云端 Hub 地址");
  }

  // Qualified because the member of the same name hides the function.
  if (rotate_pairing_code) orvana::rotate_pairing_code(config, codex.clock());
  return {};
}

}  // namespace orvana
