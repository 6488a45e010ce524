#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model_capabilities/codex_manifest.h"
#include "model_capabilities/directory.h"
#include "model_capabilities/evidence.h"
#include "support/results.h"

namespace orvana {

using enum SupportState;
using Records = std::vector<ModelCapabilityRecord>;
using Names = std::vector<std::string>;

inline constexpr UnixSeconds kNow = 1'700'000'000;
inline constexpr UnixSeconds kHour = 3600;
inline constexpr UnixSeconds kDay = 86400;

inline Records listed(std::string_view document, UnixSeconds at = kNow) {
  return must(parse_model_directory(must(parse_json(document)), "list", at));
}

// The model "m", with these members in the declaration of its relay line.
inline ModelCapabilityRecord declared(std::string_view members, UnixSeconds at = kNow) {
  return listed(fmt::format(R"([{{"id": "m", "orvana": {{"relay": {{{}}}}}}}])", members), at)
      .at(0);
}

inline std::optional<Records> manifest(std::string_view document, UnixSeconds at = kNow) {
  return parse_codex_manifest_directory(must(parse_json(document)), "list", at);
}

// The model "m", with these members in its entry of the Codex manifest.
inline ModelCapabilityRecord manifested(std::string_view members, UnixSeconds at = kNow) {
  return manifest(fmt::format(R"({{"models": [{{"slug": "m", {}}}]}})", members), at).value().at(0);
}

// What is stored after one refresh for each of the readings.
inline ModelCapabilityRecord refreshed(const Records& readings) {
  ModelCapabilityRecord stored;
  for (const auto& reading : readings) {
    stored = merge_record_at(stored, reading, reading.directory_evidence.at(0).observed_at);
  }
  return stored;
}

}  // namespace orvana
