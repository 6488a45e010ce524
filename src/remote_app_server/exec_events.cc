#include "remote_app_server/exec_events.h"

#include "base/text.h"

namespace orvana {

void ParsedCodexJsonl::ingest_codex_jsonl_line(const Json& event, const ProgressSink& progress,
                                               const SecretFilter& secrets) {
  const auto type = string_member(event, "type");
  const Json* item = object_member(event, "item");
  if (type == "thread.started") {
    if (auto id = text_member(event, {"thread_id"})) thread_id = std::move(id);
  } else if (type == "item.started" && item) {
    if (auto line = describe_item_progress(*item, secrets)) {
      progress(BridgeProgressEvent::status(std::move(*line)));
    }
  } else if (type == "item.completed" && item) {
    items.add(*item);
  } else if (type == "error" || type == "turn.failed") {
    if (auto message = trimmed_or_none(extract_error_message(event))) error = std::move(message);
    if (type == "turn.failed") ending = Ending::kFailed;
  } else if (type == "turn.completed" && ending == Ending::kNone) {
    ending = Ending::kCompleted;
  }
}

}  // namespace orvana
