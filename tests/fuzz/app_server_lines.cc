// What an `app-server` child prints: JSON-RPC messages, one a line. Notifications follow a turn,
// and responses answer the calls that start one.

#include "base/text.h"
#include "fuzz.h"
#include "remote_app_server/items.h"
#include "remote_app_server/turn_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvana;
  const ProgressSink progress = [](BridgeProgressEvent) {};
  const SecretFilter secrets("sk-");
  ActiveTurnState turn("thread-1", "turn-1", progress, secrets);
  for (const std::string_view line : lines_of(text_of(data, size))) {
    const auto message = parse_json(trim(line));
    if (!message || !message->is_object()) continue;
    const auto method = string_member(*message, "method");
    if (!method) {
      first_present_text(*message, {"error.message"});
      first_present_text(member_or_null(*message, "result"),
                         {"thread.id", "threadId", "thread_id", "id", "turn.id"});
    } else if (!find_member(*message, "id")) {
      turn.apply(*method, member_or_null(*message, "params"));
    }
  }
  // The chat is told something either way.
  if (const auto& result = turn.result()) {
    expect(!is_blank(*result ? (*result)->text : result->error()), "a turn ends with words");
  }
  return 0;
}
