// A relay's streamed answer to /responses, which fast mode passes on to the chat as it comes.

#include "base/text.h"
#include "fuzz.h"
#include "remote_bridge/fast_stream.h"

namespace orvana {
namespace {

struct Reading {
  std::string text;
  std::optional<std::string> error;
  bool is_completed;
  bool has_page_code;
  std::string chat;

  bool operator==(const Reading&) const = default;
};

// The body in pieces of `step` bytes, as the network may cut it.
Reading read_in_steps(std::string_view body, size_t step) {
  std::string chat;
  const ProgressSink progress = [&](BridgeProgressEvent event) {
    if (event.kind == BridgeProgressEvent::Kind::kDelta) chat += event.text;
  };
  FastStream stream(progress);
  for (size_t at = 0; at < body.size(); at += step) {
    if (!stream.feed(body.substr(at, step))) break;
  }
  return {stream.text(), stream.error(), stream.is_completed(), stream.has_page_code(), chat};
}

}  // namespace
}  // namespace orvana

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvana;
  const std::string_view body = text_of(data, size);
  const Reading whole = read_in_steps(body, std::max<size_t>(body.size(), 1));
  expect(read_in_steps(body, 1) == whole, "where the network cuts the body changes nothing");
  expect(read_in_steps(body, 7) == whole, "where the network cuts the body changes nothing");
  // Page code goes to the preview, never to the chat.
  expect(!whole.chat.contains("<<<FILE:") &&
             !contains_any(to_ascii_lower(whole.chat), {"<!doctype html", "```html"}),
         "the chat gets no page code");
  if (whole.error) is_permanent_stream_error(*whole.error);
  return 0;
}
