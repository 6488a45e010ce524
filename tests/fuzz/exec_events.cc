// The JSON lines that a one-shot `codex exec --json` run prints.

#include "remote_app_server/exec_events.h"

#include "base/text.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvana;
  const ProgressSink progress = [](BridgeProgressEvent event) {
    // The sink runs inside `run.ingest_codex_jsonl_line`, so a blank status aborts while the line
    // that caused it is being read.
    expect(!is_blank(event.text), "a status line says something");
  };
  const SecretFilter secrets("sk-");
  ParsedCodexJsonl run;
  for (const std::string_view line : lines_of(text_of(data, size))) {
    // What does not parse, or is no object, such as `[1]`, is passed over.
    const auto event = parse_json(trim(line));
    if (event && event->is_object()) run.ingest_codex_jsonl_line(*event, progress, secrets);
  }
  return 0;
}
