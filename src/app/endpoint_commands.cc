/*
 * Probes the candidate endpoints, stores the user's choice among them and sends the window to one.
 * The commands share the endpoint list in the launcher state: probing and setting a custom
 * endpoint replace it, while switching and navigating look ids up in it. Network work is done
 * outside the state's lock.
 */
#include <algorithm>

#include "app/commands.h"
#include "base/text.h"
#include "config/url_rules.h"

namespace orvana {
namespace {

constexpr std::chrono::seconds kProbeTimeout{6};

// The pointer leads into the state's own list, so it holds only while the lock is kept and the
// list is not replaced.
const EndpointConfig* find_endpoint(const InnerLauncherState& state, std::string_view id) {
  const auto endpoint = std::ranges::find(state.endpoints, id, &EndpointConfig::id);
  return endpoint == state.endpoints.end() ? nullptr : &*endpoint;
}

// Tells the navigation guard that the window may stay on the endpoint's site.
Result<Url> activate_endpoint(Services& services, std::string_view id) {
  const auto state = TRY(services.launcher.lock());
  const EndpointConfig* endpoint = find_endpoint(*state, id);
  if (!endpoint) return fail("未找到目标线路节点");
  // Parsed before anything is written, so a bad address leaves the active endpoint as it was.
  Url url = TRY(Url::parse(endpoint->url).context("节点 URL 解析失败: {}"));
  state->active_endpoint_id = endpoint->id;
  state->active_origin = url;
  return url;
}

}  // namespace

Result<ProbeSummary> probe_endpoints(Services& services, std::stop_token stop) {
  const PersistedConfig config = TRY(services.copy_settings());
  const RelayAccess relay = services.relay_access(config);
  // Fetched before the lock is taken, so a slow server does not block other commands.
  auto remote = fetch_manifest_endpoints(relay, config.manifest_url, stop);

  std::vector<EndpointConfig> candidates;
  {
    const auto state = TRY(services.launcher.lock());
    // The custom endpoint is read again: it may have been changed while the manifest was fetched.
    candidates = merge_candidate_endpoints(builtin_endpoints(services.product()), std::move(remote),
                                           state->config.custom_endpoint_url);
    // The state gets a copy; the probe below works on the local list after the lock is released.
    state->endpoints = candidates;
  }
  return probe_all_endpoints(relay, candidates, config.selected_endpoint_id, kProbeTimeout, stop);
}

Result<LauncherStateDto> switch_endpoint(Services& services, const std::string& id) {
  const auto state = TRY(services.launcher.lock());
  // Checked first, so an unknown id is never saved as the selection.
  if (!find_endpoint(*state, id)) return fail("指定的线路节点不存在");
  state->config.selected_endpoint_id = id;
  TRY(services.save_settings(*state));
  return snapshot_dto(services, *state);
}

Result<LauncherStateDto> set_custom_endpoint(Services& services, const OptionalText& text) {
  auto url = trimmed_or_none(text);
  // Normalized before the lock is taken; an invalid address ends the command with no setting
  // changed.
  if (url) url = TRY(normalize_http_url(*url));

  const auto state = TRY(services.launcher.lock());
  PersistedConfig& config = state->config;
  config.custom_endpoint_url = url;
  if (url) {
    // Setting a custom address also selects it. Clearing it drops the selection only if the custom
    // endpoint was selected; another choice stays.
    config.selected_endpoint_id = kCustomEndpointId;
  } else if (config.selected_endpoint_id == kCustomEndpointId) {
    config.selected_endpoint_id.reset();
  }
  // Merged without remote endpoints; those from the manifest are added again by the next probe.
  state->endpoints = merge_candidate_endpoints(builtin_endpoints(services.product()), {}, url);
  TRY(services.save_settings(*state));
  return snapshot_dto(services, *state);
}

Result<> navigate_to_endpoint(Services& services, const std::string& id) {
  // Must come before navigating, since it records the origin on which the window may stay. Its
  // lock is released before the window is used.
  const Url url = TRY(activate_endpoint(services, id));
  Window* window = services.shell.main_window();
  if (!window) return fail("主窗口不可用");
  return window->navigate(url).context("页面跳转失败: {}");
}

}  // namespace orvana
