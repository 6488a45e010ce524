#pragma once

#include <optional>
#include <string>

#include "base/json.h"
#include "remote_app_server/items.h"
#include "remote_types/messages.h"

namespace orvana {

// What the events of a `codex exec --json` run, one JSON object a line, have said so far.
struct ParsedCodexJsonl {
  enum class Ending { kNone, kCompleted, kFailed };

  // Any object is taken; what is not such an event changes nothing.
  void ingest_codex_jsonl_line(const Json& event, const ProgressSink& progress,
                               const SecretFilter& secrets);

  CompletedItems items;
  std::optional<std::string> thread_id;
  std::optional<std::string> error;
  Ending ending = Ending::kNone;
};

}  // namespace orvana
