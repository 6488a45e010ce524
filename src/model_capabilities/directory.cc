/*
 * Reads a relay's model list into one record for each id. The list is found first; then each item
 * gives an id, names and vendor and, under "orvana", a native and a relay set; listings of the
 * same id are merged at the end. Each declared fact gets its own evidence, marked with the source
 * and with `now`, from which it later ages.
 */
#include "model_capabilities/directory.h"

#include <utility>

#include "base/text.h"
#include "model_capabilities/listing.h"

namespace orvana {
namespace {

// The member as it stands, when it is a string that is not blank.
std::optional<std::string> nonblank_member(const Json& value, std::string_view key) {
  auto text = string_member(value, key);
  if (text && is_blank(*text)) text.reset();
  return text;
}

std::optional<std::vector<std::string>> declared_efforts(const Json& reasoning) {
  const Json* list = array_member(reasoning, "efforts");
  // A missing list leaves the efforts unspoken, while an empty one, or one with no usable string,
  // is still a declaration and is recorded as an empty list.
  if (!list) return std::nullopt;
  std::vector<std::string> efforts;
  for (const Json& effort : *list) {
    if (effort.is_string() && !is_blank(effort.get<std::string>())) {
      efforts.push_back(effort.get<std::string>());
    }
  }
  return efforts;
}

CapabilitySet set_from_value(const Json* declaration, std::string source, UnixSeconds now) {
  CapabilitySet set;
  // A set without evidence adds nothing when it is merged into another.
  if (!declaration) return set;
  const Evidence origin{.source = std::move(source),
                        .observed_at = now,
                        .validation_scope = "declared_model_metadata"};
  // A missing group or member leaves the claim unknown, so silence is not taken for a denial.
  const auto read_claim = [&](CapabilityClaim& claim, const Json* group, std::string_view key) {
    if (group) declare_claim(claim, bool_member(*group, key), origin);
  };

  const Json* protocols = object_member(*declaration, "protocols");
  read_claim(set.responses_protocol, protocols, "responses");
  read_claim(set.chat_completions_protocol, protocols, "chat_completions");
  read_claim(set.anthropic_messages_protocol, protocols, "anthropic_messages");
  read_claim(set.gemini_protocol, protocols, "gemini");
  const Json* input = object_member(*declaration, "input");
  read_claim(set.text_input, input, "text");
  read_claim(set.image_input, input, "image");
  const Json* tools = object_member(*declaration, "tools");
  read_claim(set.standard_function_tools, tools, "function_calling");
  read_claim(set.codex_tools, tools, "codex");
  read_claim(set.parallel_tool_calls, tools, "parallel");
  // These two sit directly in the declaration, so it serves as their group.
  read_claim(set.streaming_output, declaration, "streaming");
  read_claim(set.verbosity, declaration, "verbosity");

  if (const Json* reasoning = object_member(*declaration, "reasoning")) {
    declare_reasoning(set, nonblank_member(*reasoning, "parameter"), declared_efforts(*reasoning),
                      origin);
  }
  declare_limit(set.context_window_tokens, set.context_window_evidence,
                positive_member(*declaration, "context_window_tokens"), origin);
  declare_limit(set.max_output_tokens, set.max_output_evidence,
                positive_member(*declaration, "max_output_tokens"), origin);
  return set;
}

std::optional<ModelCapabilityRecord> model_from_directory_item(const Json& item,
                                                               std::string_view source,
                                                               UnixSeconds now) {
  auto id = item.is_string() ? item.get<std::string>() : string_member(item, "id");
  // The slug is tried when no string stands under `id`. A blank id is not replaced by it; the item
  // is dropped instead.
  if (!id) id = string_member(item, "slug");
  if (!id || is_blank(*id)) return std::nullopt;

  auto record = ModelCapabilityRecord::id_only(*id, source, now);
  // `display_name` goes before `name`, and the id closes the chain. merge_listing later reads a
  // name equal to the id as no name at all.
  record.display_name =
      nonblank_member(item, "display_name").value_or(nonblank_member(item, "name").value_or(*id));
  record.vendor = nonblank_member(item, "vendor").value_or(record.vendor);
  if (const Json* extension = object_member(item, "orvana")) {
    const auto read_set = [&](std::string_view path) {
      // With the source "x", the evidence of the two sets is marked "x.orvana.native" and
      // "x.orvana.relay".
      return set_from_value(object_member(*extension, path),
                            fmt::format("{}.orvana.{}", source, path), now);
    };
    record.native = read_set("native");
    record.relay = read_set("relay");
  }
  return record;
}

const Json* find_list(const Json& document) {
  if (document.is_array()) return &document;
  // An array under `data` is taken even when it is empty; `models` is tried when `data` is missing
  // or not an array.
  const Json* data = array_member(document, "data");
  return data ? data : array_member(document, "models");
}

}  // namespace

Result<std::vector<ModelCapabilityRecord>> parse_model_directory(const Json& document,
                                                                 std::string_view source,
                                                                 UnixSeconds now) {
  const Json* list = find_list(document);
  if (!list || list->size() > kMaxListings) return fail("{}", kInvalidModelList);
  std::vector<ModelCapabilityRecord> listings;
  for (const Json& item : *list) {
    // When no item is usable the result is an empty list, not a failure.
    if (auto record = model_from_directory_item(item, source, now)) {
      listings.push_back(std::move(*record));
    }
  }
  return merge_repeated_listings(std::move(listings), now);
}

}  // namespace orvana
