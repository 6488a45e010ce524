/*
 * Judges from stored capability records what a request to a model may carry, and turns those
 * records into a directory with a freshness status and into digests. The request decision, the
 * tools check and the effort list all start from a pruned copy of the relay set, so they weigh the
 * same evidence at the caller's `now`. A decision is taken first and then asked for its refusal,
 * which comes back as text. The records passed in are never changed.
 */
#include "model_capabilities/policy.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "base/crypto.h"
#include "base/text.h"
#include "model_capabilities/evidence.h"

namespace orvana {
namespace {

using enum SupportState;

// Of a model without a record nothing is known.
CapabilitySet relay_set_at(std::string_view model, ModelRecords records, UnixSeconds now) {
  const ModelCapabilityRecord* record = find_model_record(model, records);
  CapabilitySet set = record ? record->relay : CapabilitySet();
  prune_set(set, now);
  return set;
}

// The span points into `set`, so the set must outlive it. Callers keep the set in a named local; a
// temporary would leave the span dangling.
std::span<const std::string> usable_efforts(const CapabilitySet& set) {
  // A conflict, or the lack of evidence, leaves no parameter.
  if (set.responses_protocol.state != SupportState::kSupported ||
      set.reasoning_parameter != kEffortParameter) {
    return {};
  }
  return set.reasoning_efforts;
}

// Whether the evidence rules out every effort, though it lists none that could be sent.
bool refuses_efforts(const CapabilitySet& set) {
  // Ask this after `usable_efforts` came back empty, because the last condition also holds for a
  // set with a filled list. Without a conflict, an unknown protocol gives false and leaves the
  // effort unknown.
  return set.reasoning_parameter_conflict || set.reasoning_efforts_conflict ||
         (set.responses_protocol.state == kSupported &&
          set.reasoning_parameter == "reasoning_effort");
}

// The order of the tests is the rule. An error outranks age, so a list refreshed a moment ago is
// still kStale beside one. A missing time is tested before emptiness, so an empty list that was
// never read is kUnknown, not kEmpty.
ModelDirectoryStatus status_at(const ModelDirectory& directory, UnixSeconds now) {
  using Status = ModelDirectoryStatus;
  if (directory.last_error) return directory.models.empty() ? Status::kFailed : Status::kStale;
  if (!directory.refreshed_at) return Status::kUnknown;
  if (directory.models.empty()) return Status::kEmpty;
  return is_current(*directory.refreshed_at, now) ? Status::kCurrent : Status::kExpired;
}

}  // namespace

const ModelCapabilityRecord* find_model_record(std::string_view model, ModelRecords records) {
  // The result points into the caller's records and lasts no longer than they do.
  const auto record = std::ranges::find(records, model, &ModelCapabilityRecord::model_id);
  return record == records.end() ? nullptr : &*record;
}

std::vector<std::string> model_ids(ModelRecords records) {
  std::vector<std::string> ids;
  ids.reserve(records.size());
  for (const ModelCapabilityRecord& record : records) ids.push_back(record.model_id);
  return ids;
}

Result<> ResponsesRequestDecision::ensure_usable(std::string_view model,
                                                 std::optional<std::string_view> effort) const {
  // The protocol comes first: when both are unsupported, the message speaks of the protocol.
  // kUnknown passes both tests.
  if (responses_support == kUnsupported) {
    return fail("模型 `{}` 的当前线路不支持 Responses，需网关协议适配；未发送请求。", model);
  }
  if (effort_support == kUnsupported) {
    return fail("模型 `{}` 不支持当前 Responses 路径的推理档位 `{}`；未发送请求，也未替换档位。",
                model, quoted_excerpt(effort.value_or("")));
  }
  return {};
}

ResponsesRequestDecision responses_request_decision(std::string_view model, ModelRecords records,
                                                    std::optional<std::string_view> effort,
                                                    UnixSeconds now) {
  const CapabilitySet set = relay_set_at(model, records, now);
  ResponsesRequestDecision decision{.responses_support = set.responses_protocol.state};
  // Without a requested effort its support stays kUnknown, so `ensure_usable` cannot refuse on it.
  if (!effort) return decision;

  // With efforts "low" and "high", asking for "high" gives kSupported and copies it into the
  // decision. Asking for "max" gives kUnsupported and leaves `reasoning_effort` empty, though the
  // parameter is still named.
  if (const auto efforts = usable_efforts(set); !efforts.empty()) {
    const bool is_listed = std::ranges::find(efforts, *effort) != efforts.end();
    decision.effort_support = is_listed ? kSupported : kUnsupported;
    decision.reasoning_parameter = kEffortParameter;
    if (is_listed) decision.reasoning_effort = *effort;
  } else if (refuses_efforts(set)) {
    decision.effort_support = kUnsupported;
  }
  return decision;
}

Result<> ensure_codex_tools_usable(std::string_view model, ModelRecords records, UnixSeconds now) {
  if (relay_set_at(model, records, now).codex_tools.state != kUnsupported) return {};
  return fail(
      "模型 `{}` 的当前线路明确不支持 Codex 工具格式；编程任务未启动。"
      "可用 /fast 进行不含工具的文字调用。",
      model);
}

std::vector<std::string> supported_reasoning_efforts(std::string_view model, ModelRecords records,
                                                     UnixSeconds now) {
  const CapabilitySet set = relay_set_at(model, records, now);
  // The strings are copied out before `set`, which the span points into, goes away.
  const auto efforts = usable_efforts(set);
  return {efforts.begin(), efforts.end()};
}

Result<std::string> selected_model(std::optional<std::string_view> preferred,
                                   std::span<const std::string> available) {
  if (!preferred || is_blank(*preferred)) {
    return fail("没有已选模型，请刷新目录后选择；不会自动换模型或账号。");
  }
  if (std::ranges::find(available, *preferred) == available.end()) {
    return fail("所选模型 `{}` 不在当前密钥模型目录中；已保留选择，请刷新目录或重新选择。",
                quoted_excerpt(*preferred));
  }
  return std::string(*preferred);
}

std::string credential_scope(std::string_view base_url, std::string_view key) {
  // The zero byte keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would give
  // one digest. Blanks around the key do not change the scope, but any change to the URL's text
  // does.
  return sha256_hex(fmt::format("{}{}{}", base_url, '\0', trim(key)));
}

ModelDirectory cached_directory_at(std::span<const std::string> ids, ModelRecords records,
                                   std::optional<UnixSeconds> updated_at,
                                   std::optional<std::string> last_error, UnixSeconds now) {
  std::unordered_map<std::string_view, const ModelCapabilityRecord*> unlisted;
  // Keys and values point into `records`, so nothing is copied until an id asks for it. Of records
  // with the same id, the last one stays in the map.
  for (const ModelCapabilityRecord& record : records) unlisted[record.model_id] = &record;

  ModelDirectory directory{.refreshed_at = updated_at, .last_error = std::move(last_error)};
  directory.models.reserve(ids.size());
  for (const std::string& id : ids) {
    // Extracting removes the entry, so a record is used at most once; an id repeated in `ids` gets
    // an id-only record the second time. Records that no id asks for are left out.
    if (const auto record = unlisted.extract(id)) {
      directory.models.push_back(*record.mapped());
    } else {
      directory.models.push_back(
          ModelCapabilityRecord::id_only(id, "legacy_model_id_only", updated_at.value_or(0)));
    }
  }
  // Set last, since it reads the models, the time and the error.
  directory.status = status_at(directory, now);
  return directory;
}

std::string capability_revision(ModelRecords records, UnixSeconds now) {
  std::vector<ModelCapabilityRecord> pruned(records.begin(), records.end());
  // Pruning first means that the digest can change through the passing of time alone. The order of
  // the records counts too.
  for (ModelCapabilityRecord& record : pruned) prune_record(record, now);
  return sha256_hex(to_json_text(pruned));
}

}  // namespace orvana
