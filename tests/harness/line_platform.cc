/*
 * Runs the application's main loop on lines of text. A reader task posts each input line to the
 * queue, and `run` takes the tasks from it, so calls are parsed and handed to the delegate on the
 * thread of `run`. Replies and events leave through `print`, which writes and flushes each line
 * under one lock. `open_main_window` must have set the delegate before the first valid call is
 * received.
 */
#include "line_platform.h"

#include <cstdio>

#include "base/task_group.h"
#include "manifest/assets.h"
#include "os/pipe.h"
#include "shell/page_bridge.h"

namespace orvana {
namespace {

constexpr size_t kMaxLineBytes = 256 << 20;

// What a line has beside the request.
struct Envelope {
  std::optional<Json> id;

  static void fields(auto& self, auto&& field) { field("id", self.id); }
};

}  // namespace

Result<> LinePlatform::open_main_window(const WindowSetup&, WindowDelegate& delegate) {
  delegate_ = &delegate;
  return {};
}

void LinePlatform::run() {
  TaskGroup reader;
  reader.spawn([this](std::stop_token stop) { read_input(std::move(stop)); });
  while (const auto task = tasks_.pop(quit_.get_token(), kNoDeadline)) (*task)();
}

void LinePlatform::read_input(std::stop_token stop) {
  // The reader gets a duplicate of its own, so closing that leaves standard input open.
  PipeReader input{Descriptor(::dup(STDIN_FILENO))};
  while (auto line = input.read_line(kMaxLineBytes, stop, kNoDeadline)) {
    post([this, line = std::move(*line)] { receive(line); });
  }
  // Posted, not called, so that lines already queued are received before the loop ends.
  post([this] { quit(); });
}

void LinePlatform::receive(std::string_view line) {
  auto parsed = parse_ordered_json(line);
  // A line that is not JSON, or has no readable id, is still answered, with `"id":null`.
  const Envelope envelope = parsed ? read_json<Envelope>(*parsed).value_or(Envelope()) : Envelope();
  const Json id = envelope.id.value_or(nullptr);
  auto call = read_call(std::move(parsed));
  if (!call) return answer(id, std::unexpected(call.error()));
  call->reply = [this, id](const CommandOutcome& outcome) { answer(id, outcome); };
  delegate_->call(local_scheme_url(), std::move(*call));
}

void LinePlatform::answer(const Json& id, const CommandOutcome& outcome) {
  print(fmt::format(R"({{"id":{},{}}})", to_json_text(id), outcome_member(outcome)));
}

void LinePlatform::deliver_event(const PageEvent& event) {
  print(
      fmt::format(R"({{"event":{},"payload":{}}})", to_json_text(event.name), event.payload.text));
}

Result<> LinePlatform::open(const std::string& target) {
  print(fmt::format(R"({{"opened":{}}})", to_json_text(target)));
  return {};
}

void LinePlatform::print(const std::string& line) {
  std::scoped_lock lock(output_mutex_);
  std::puts(line.c_str());
  std::fflush(stdout);
}

}  // namespace orvana
