// A relay's model list, and the catalog in Codex's shape that it may serve beside it. The input is
// the list, and after a NUL, which JSON never holds, the catalog.

#include "fuzz.h"
#include "model_capabilities/codex_manifest.h"
#include "model_capabilities/directory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvana;
  constexpr UnixSeconds kNow = 1'750'000'000;
  const std::string_view input = text_of(data, size);
  const size_t end = std::min(input.find('\0'), input.size());
  const auto list = parse_json(input.substr(0, end));
  if (!list) return 0;
  auto records = parse_model_directory(*list, "fuzz", kNow);
  if (!records) return 0;
  if (end < input.size()) {
    const auto document = parse_json(input.substr(end + 1));
    const auto manifest =
        document ? parse_codex_manifest_directory(*document, "fuzz", kNow) : std::nullopt;
    if (manifest) *records = merge_codex_manifest_into_directory(*records, *manifest, kNow);
  }

  // The records go into the settings file, which is read again at the next start.
  const std::string stored = to_json_text(*records);
  const auto document = parse_ordered_json(stored);
  expect(document.has_value(), "stored records are JSON");
  const auto again = read_json<std::vector<ModelCapabilityRecord>>(*document);
  expect(again.has_value(), "stored records can be read");
  expect(to_json_text(*again) == stored, "stored records read back as they were written");
  return 0;
}
