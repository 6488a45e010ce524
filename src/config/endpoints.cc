#include "config/endpoints.h"

#include <unordered_map>
#include <unordered_set>

#include "base/record.h"
#include "base/text.h"
#include "config/masks.h"
#include "config/url_rules.h"

namespace orvana {
namespace {

struct Wrapped {
  ManifestPayload endpoints;

  static void fields(auto& self, auto&& field) { field("endpoints", self.endpoints); }
};

// Each id with the last number tried after it, so that a manifest that repeats one id does not have
// every entry count up from the start.
using UsedIds = std::unordered_map<std::string, size_t>;

std::string make_unique_id(const std::string& id, std::string_view prefix, UsedIds& used) {
  const auto claim = [&](const std::string& name) { return used.emplace(name, 1).second; };
  if (claim(id)) return id;
  const std::string stem = fmt::format("{}-{}", prefix, id);
  std::string candidate = stem;
  while (!claim(candidate)) candidate = fmt::format("{}-{}", stem, ++used[stem]);
  return candidate;
}

}  // namespace

std::vector<EndpointConfig> builtin_endpoints(const Product& product) {
  return {{.id = std::string(kBuiltinEndpointId),
           .name = std::string(kRelayLineName),
           .url = product.relay_origin()}};
}

std::vector<EndpointConfig> merge_candidate_endpoints(std::vector<EndpointConfig> builtin,
                                                      std::vector<EndpointConfig> manifest,
                                                      std::optional<std::string_view> custom_url) {
  std::vector<EndpointConfig> merged;
  std::unordered_set<std::string> urls;
  UsedIds ids;
  const auto add = [&](EndpointConfig endpoint, std::string_view prefix) {
    if (!urls.insert(endpoint.url).second) return;
    endpoint.id = make_unique_id(endpoint.id, prefix, ids);
    merged.push_back(std::move(endpoint));
  };

  if (const auto url = normalize_http_url(custom_url.value_or(""))) {
    add({.id = std::string(kCustomEndpointId),
         .name = "私有自定义节点",
         .url = *url,
         .is_custom = true},
        "custom");
  }
  for (EndpointConfig& endpoint : builtin) add(std::move(endpoint), "builtin");
  for (EndpointConfig& endpoint : manifest) add(std::move(endpoint), "manifest");
  return merged;
}

EndpointView EndpointView::of(const Product& product, const EndpointConfig& endpoint) {
  const bool is_relay = endpoint.id == kBuiltinEndpointId ||
                        equals_ignoring_ascii_case(endpoint.url, product.relay_origin());
  const std::string label(kRelayLineName);
  return {.id = endpoint.id,
          .name = endpoint.name,
          .masked_host = is_relay ? label : mask_host(endpoint.url),
          .url = is_relay ? label : endpoint.url,
          .is_custom = endpoint.is_custom};
}

Result<ManifestPayload> parse_endpoint_manifest(std::string_view text) {
  const OrderedJson document = TRY(parse_ordered_json(text));
  if (document.is_array()) return read_json<ManifestPayload>(document);
  return TRY(read_json<Wrapped>(document)).endpoints;
}

}  // namespace orvana
