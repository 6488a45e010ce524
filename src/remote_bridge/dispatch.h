#pragma once

#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "model_capabilities/policy.h"
#include "remote_app_server/turn_runner.h"
#include "remote_artifact/preview_publisher.h"
#include "remote_bridge/cancel_handles.h"
#include "remote_bridge/cli_cache.h"
#include "remote_bridge/context.h"
#include "remote_bridge/session.h"
#include "remote_bridge/slash_command.h"
#include "remote_bridge/turn_queue.h"
#include "task_activity/task_activity.h"

// What happens to a request that has passed the gate. Private to this folder. A failure's message
// is the whole reply.

namespace orvana {

// The queues are waited for in this order.
struct BridgeState {
  CodexContext& codex;
  RemoteStore& remote_config;
  TaskActivity& task_activity;
  // Keeps a request from overtaking a command that its chat sent before it.
  TurnQueue arrivals;
  // A chat's turns and previews run one after another, ...
  TurnQueue session_locks;
  // ... and so do the Codex turns of all chats.
  TurnQueue codex_turn_lock;
  CancelHandles cancel_handles;
  // How many turns and previews each chat, and the hub as a whole, has that have not ended.
  Guarded<std::map<std::string, size_t>> chat_requests{"chat requests poisoned"};
  CliCache cli_cache{codex};
  CodexTurnRunner turn_runner;
  // The last namespace that was seen to be possible, under `codex_turn_lock`. A namespace that
  // could not be made after all fails the turn, as the child in it fails to start.
  std::optional<MountNamespace> checked_isolation = std::nullopt;
};

// One request while it runs.
struct Dispatch {
  BridgeState& bridge;
  const Session& session;
  // As the request found it when its time came.
  const SessionSnapshot& snapshot;
  const BridgeRuntimeContext& context;
  // May be empty.
  const ProgressSink& progress;
  std::stop_token exit;
  // A Codex turn's place among all chats' turns, taken before the request ran.
  const TurnQueue::Place* codex_turn = nullptr;

  const CodexContext& codex() const { return bridge.codex; }
  void report_status(std::string line) const;
  std::optional<std::string> cli_path() const;
  // For what is asked of the relay and its services on Codex's behalf.
  NetworkSettings network() const;
  // Only WeChat takes files.
  bool can_return_files() const;
};

using Reply = Result<RemoteTurnResponse>;

// The answer of a request that the application's exit came to before it began.
inline constexpr std::string_view kNotRunAtExit = "电脑端已退出，排队中的任务未执行。";

// dispatch.cc

// The caller has waited for what the request waits for.
Reply dispatch_authorized_turn(const Dispatch& dispatch,
                               const std::optional<ParsedSlashCommand>& command);

// The chat's own model, else the launcher's. `refusal` begins the message when there is neither.
Result<std::string> choose_model(const Dispatch& dispatch, std::string_view refusal);
// Fails when the request is not to be sent.
Result<ResponsesRequestDecision> decide_request(const Dispatch& dispatch, const std::string& model,
                                                const RemoteReasoningEffort& effort);

// chat_commands.cc

Reply handle_get_file_command(const Dispatch& dispatch, std::string_view argument);

// codex_turn.cc

Reply run_plain_request(const Dispatch& dispatch, std::string_view text);

// fast_mode.cc

Reply run_fast_mode_turn(const Dispatch& dispatch, const std::string& model,
                         std::string_view prompt);

// previews.cc

Reply handle_preview_command(const Dispatch& dispatch, std::string_view argument);
// Takes the place of the chat's last preview.
Result<PublishedPreview> publish_preview(const Dispatch& dispatch, const PublishableBundle& bundle,
                                         const std::string& key);
void remember_preview(RemoteSessionRecord& record, const std::optional<PublishedPreview>& preview);

}  // namespace orvana
