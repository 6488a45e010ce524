#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/result.h"
#include "model_capabilities/records.h"
#include "probe/relay_access.h"

namespace orvana {

struct RelayKeyVerification {
  // Normalized.
  std::string relay_base_url;
  std::string masked_key;
  uint64_t model_count = 0;
  // The ids of `model_capabilities`, in their order.
  std::vector<std::string> models;
  std::vector<ModelCapabilityRecord> model_capabilities;
  // Until the head of the model list's response arrived; at least 1.
  uint64_t rtt_ms = 0;

  static void fields(auto& self, auto&& field) {
    field("relay_base_url", self.relay_base_url);
    field("masked_key", self.masked_key);
    field("model_count", self.model_count);
    field("models", self.models);
    field("model_capabilities", self.model_capabilities);
    field("rtt_ms", self.rtt_ms);
  }
};

// Proves that a key works by reading the relay's model list with it, within `timeout`. A second
// request asks for the Codex manifest, whose failure costs only its hints. The key, trimmed, goes
// to `base_url` alone: no redirect is followed. A stop gives a failure, never half a result.
Result<RelayKeyVerification> verify_relay_key(const RelayAccess& access, std::string_view base_url,
                                              std::string_view key, Duration timeout,
                                              std::stop_token stop);

}  // namespace orvana
