#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "manifest/product.h"

namespace orvana {

inline constexpr std::string_view kBuiltinEndpointId = "official-direct-main";
inline constexpr std::string_view kCustomEndpointId = "custom-private";
// The built-in relay line's name, and what is shown wherever its address would be: the page is
// never shown the relay's address, and every field of its records that would hold it holds this
// instead.
inline constexpr std::string_view kRelayLineName = "官方直连专线";

// One candidate relay endpoint: a "line" to the user.
struct EndpointConfig {
  // Unique within one list.
  std::string id;
  std::string name;
  // As `normalize_http_url` returns it.
  std::string url;
  bool is_custom = false;
};

std::vector<EndpointConfig> builtin_endpoints(const Product& product);

// The custom endpoint if its URL is usable, then the built-in ones, then the manifest's. Of those
// with one URL the first stays, and an id that is taken is made unique.
std::vector<EndpointConfig> merge_candidate_endpoints(std::vector<EndpointConfig> builtin,
                                                      std::vector<EndpointConfig> manifest,
                                                      std::optional<std::string_view> custom_url);

// An endpoint as the page may see it: the relay's own address is never shown.
struct EndpointView {
  static EndpointView of(const Product& product, const EndpointConfig& endpoint);

  std::string id;
  std::string name;
  // For the relay's own line both are `kRelayLineName`, a label where the address would be.
  std::string masked_host;
  std::string url;
  bool is_custom = false;

  static void fields(auto& self, auto&& field) {
    field("id", self.id);
    field("name", self.name);
    field("masked_host", self.masked_host);
    field("url", self.url);
    field("is_custom", self.is_custom);
  }
};

struct ManifestEntry {
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::string url;

  static void fields(auto& self, auto&& field) {
    field("id", self.id);
    field("name", self.name);
    field("url", self.url);
  }
};

using ManifestPayload = std::vector<ManifestEntry>;

// Reads an endpoint manifest: a list of entries, bare or under the key "endpoints".
Result<ManifestPayload> parse_endpoint_manifest(std::string_view text);

}  // namespace orvana
