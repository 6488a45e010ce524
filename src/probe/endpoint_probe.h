#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "config/endpoints.h"
#include "probe/relay_access.h"

// Finding the candidate endpoints and measuring them. No request here carries a key.

namespace orvana {

struct EndpointProbeResult {
  EndpointView endpoint;
  // Both are absent when no response arrived.
  std::optional<uint64_t> rtt_ms;
  std::optional<uint16_t> status_code;
  bool healthy = false;
  // Why it is not healthy.
  std::optional<std::string> error;

  static void fields(auto& self, auto&& field) {
    field("id", self.endpoint.id);
    field("name", self.endpoint.name);
    field("masked_host", self.endpoint.masked_host);
    field("url", self.endpoint.url);
    field("rtt_ms", self.rtt_ms);
    field("healthy", self.healthy);
    field("status_code", self.status_code);
    field("error", self.error);
    field("is_custom", self.endpoint.is_custom);
  }
};

struct ProbeSummary {
  // The healthy ones first, then the faster, then in the order of the candidates.
  std::vector<EndpointProbeResult> results;
  std::optional<std::string> best_endpoint_id;
  std::optional<std::string> selected_endpoint_id;
  bool no_proxy = false;
  // As in "09:05:07 UTC".
  std::string checked_at;

  static void fields(auto& self, auto&& field) {
    field("results", self.results);
    field("best_endpoint_id", self.best_endpoint_id);
    field("selected_endpoint_id", self.selected_endpoint_id);
    field("no_proxy", self.no_proxy);
    field("checked_at", self.checked_at);
  }
};

// The usable entries of an endpoint manifest. Every failure gives an empty list.
std::vector<EndpointConfig> fetch_manifest_endpoints(const RelayAccess& access,
                                                     std::optional<std::string_view> manifest_url,
                                                     std::stop_token stop,
                                                     Duration timeout = Duration(2500));

// Probes the endpoints side by side, with at most two requests of `timeout` each. After a stop,
// results may be missing.
ProbeSummary probe_all_endpoints(const RelayAccess& access,
                                 const std::vector<EndpointConfig>& endpoints,
                                 std::optional<std::string> selected_id, Duration timeout,
                                 std::stop_token stop);

}  // namespace orvana
