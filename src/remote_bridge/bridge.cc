#include "remote_bridge/bridge.h"

#include "base/text.h"
#include "remote_bridge/dispatch.h"
#include "remote_pairing/pairing.h"

namespace orvana {
namespace {

using Kind = ParsedSlashCommand::Kind;

// Beside the one that runs. Each holds no more than its record while it waits.
constexpr size_t kMaxWaitingPerChat = 20;
// The hub names its sessions itself, so that its tasks are counted together as one chat's: a new
// name for each task would otherwise get around the bound.
constexpr std::string_view kHubCrowd = "hub";

class FixedReply final : public RemoteRequest {
 public:
  enum class Spare : bool { kNo, kYes };

  FixedReply(std::string text, bool is_authorized, Spare spare = Spare::kNo)
      : text_(std::move(text)), is_authorized_(is_authorized), spare_(spare) {}

  bool is_authorized() const override { return is_authorized_; }
  bool shows_progress() const override { return false; }
  bool is_spare() const override { return !is_authorized_ || spare_ == Spare::kYes; }
  RemoteTurnResponse run(const ProgressSink&, std::stop_token) override {
    return RemoteTurnResponse::text_only(text_);
  }

 private:
  const std::string text_;
  const bool is_authorized_;
  const Spare spare_;
};

class AuthorizedRequest final : public RemoteRequest {
 public:
  // `crowd` is where it counts towards the bound of waiting turns.
  AuthorizedRequest(BridgeState& bridge, TaskGuard task, Session session,
                    std::optional<ParsedSlashCommand> command, BridgeRuntimeContext context,
                    std::string crowd)
      : bridge_(bridge),
        crowd_(std::move(crowd)),
        session_(std::move(session)),
        context_(std::move(context)),
        command_(std::move(command)),
        task_(std::move(task)) {
    if (waits_of(command_) == Waits::kNothing) return;
    arrival_.emplace(bridge.arrivals, session_.key());
    if (waits_of(command_) != Waits::kChat) return;
    session_lock_.emplace(bridge.session_locks, session_.key());
    ++(*bridge_.chat_requests.must_lock())[crowd_];
  }

  ~AuthorizedRequest() override {
    if (waits_of(command_) != Waits::kChat) return;
    const auto chats = bridge_.chat_requests.must_lock();
    if (--chats->at(crowd_) == 0) chats->erase(crowd_);
  }

  bool is_authorized() const override { return true; }
  bool shows_progress() const override { return !command_ || is(Kind::kFast); }
  bool runs_long() const override { return waits_of(command_) == Waits::kChat; }

  // A turn behind another of its chat's, or behind another chat's Codex turn, lets later commands
  // by while it waits.
  void when_ready(std::function<void()> start) override {
    if (!arrival_) return start();
    arrival_->when_first([this, start = std::move(start)]() mutable {
      if (!session_lock_ || session_lock_->is_first()) return when_codex_is_free(std::move(start));
      arrival_.reset();
      session_lock_->when_first(
          [this, start = std::move(start)]() mutable { when_codex_is_free(std::move(start)); });
    });
  }

  RemoteTurnResponse run(const ProgressSink& progress, std::stop_token stop) override {
    Reply reply = answer(progress, stop);
    arrival_.reset();
    stop_while_waiting_.reset();
    waiting_for_codex_.reset();
    codex_turn_.reset();
    session_lock_.reset();
    task_.reset();
    return reply ? *std::move(reply) : RemoteTurnResponse::text_only(reply.error());
  }

 private:
  bool is(Kind kind) const { return command_ && command_->kind == kind; }

  // A Codex turn takes its place among all chats' before it starts, so that waiting for another
  // chat's holds no thread and shows the phone no sign of work. `/stop` reaches it meanwhile.
  void when_codex_is_free(std::function<void()> start) {
    if (command_) return start();
    codex_turn_.emplace(bridge_.codex_turn_lock, "");
    if (codex_turn_->is_first()) return start();
    arrival_.reset();
    waiting_for_codex_.emplace(bridge_.cancel_handles, session_.key(), std::stop_token());
    stop_while_waiting_.emplace(waiting_for_codex_->cancelled(), [this] { codex_turn_->hurry(); });
    codex_turn_->when_first(std::move(start));
  }

  Reply answer(const ProgressSink& progress, std::stop_token stop) {
    // Only the exit ends these waits.
    const auto not_run = [] { return fail("{}", kNotRunAtExit); };
    if (arrival_ && !arrival_->wait(stop)) return not_run();
    if (session_lock_) {
      // Commands are answered while a turn waits or runs, but not before it has begun to do either.
      if (arrival_ && !session_lock_->is_first()) arrival_.reset();
      if (!session_lock_->wait(stop)) return not_run();
    }
    if (waiting_for_codex_ && waiting_for_codex_->cancelled().stop_requested()) {
      return RemoteTurnResponse::text_only(stopped_turn({}).text);
    }
    // The turn registers itself, now that it can follow the exit.
    stop_while_waiting_.reset();
    waiting_for_codex_.reset();
    if (!command_ || (is(Kind::kFast) && !command_->argument.empty())) session_.open();
    const SessionSnapshot snapshot = session_.look();
    if (session_lock_) arrival_.reset();
    const TurnQueue::Place* codex_turn = codex_turn_ ? &*codex_turn_ : nullptr;
    Reply reply = dispatch_authorized_turn(
        {bridge_, session_, snapshot, context_, progress, stop, codex_turn}, command_);
    if (shows_progress() && stop.stop_requested() && (reply || reply.error() != kNotRunAtExit)) {
      return RemoteTurnResponse::text_only("电脑端已退出，本次任务已中止");
    }
    return reply;
  }

  BridgeState& bridge_;
  const std::string crowd_;
  const Session session_;
  const BridgeRuntimeContext context_;
  const std::optional<ParsedSlashCommand> command_;
  TaskGuard task_;
  std::optional<TurnQueue::Place> arrival_;
  std::optional<TurnQueue::Place> session_lock_;
  std::optional<TurnQueue::Place> codex_turn_;
  std::optional<CancelHandles::Registration> waiting_for_codex_;
  std::optional<std::stop_callback<std::function<void()>>> stop_while_waiting_;
};

// Of a chat's message: the hub's never pass the gate.
RemoteChannelKind platform(const InboundMessage& message) {
  return platform_of(message.origin).value();
}

std::string try_pairing(PersistedRemoteConfig& config, const InboundMessage& message,
                        std::string_view code, UnixSeconds now) {
  switch (check_pairing_attempt(config, code, now)) {
    case PairingCheckResult::kAccepted:
      allow_sender(config, platform(message), message.sender_id);
      return "配对成功！你已获得操控本机 Codex 的授权，直接发需求或发送 /help 查看快捷指令。";
    case PairingCheckResult::kWrongCode:
      return fmt::format(
          "配对码不正确，还可再试 {} 次。"
          "请查看电脑端「Orvana → 手机远程操控」页面的 6 位配对码后重试。",
          pairing_attempts_left(config));
    case PairingCheckResult::kExpired:
      return "配对码已过期（有效期 10 分钟），电脑端已自动生成新的配对码，请查看后重新发送。";
    case PairingCheckResult::kLocked:
      return "配对错误次数过多，已暂停配对。"
             "请在电脑端「Orvana → 手机远程操控」点击配对码旁的「刷新」后再试。";
  }
  std::unreachable();
}

// A chat that has too many turns waiting gets this in place of one more. Commands wait for no
// turn, so they are always taken.
std::unique_ptr<RemoteRequest> refuse_if_crowded(BridgeState& bridge, const std::string& key,
                                                 const std::optional<ParsedSlashCommand>& command) {
  if (waits_of(command) != Waits::kChat) return nullptr;
  const auto chats = bridge.chat_requests.must_lock();
  const auto requests = chats->find(key);
  if (requests == chats->end() || requests->second <= kMaxWaitingPerChat) return nullptr;
  return std::make_unique<FixedReply>("排队消息过多，请等待当前任务完成后再发送",
                                      /*is_authorized=*/true, FixedReply::Spare::kYes);
}

bool is_allowed(RemoteStore& store, const InboundMessage& message) {
  return store.read([&](const auto& config) {
    return is_allowed_sender(config, platform(message), message.sender_id);
  });
}

// Once a channel has a paired user, a stranger hears from it only about a code; before this is
// asked, anyone hears that a running self-update refuses the message.
std::unique_ptr<RemoteRequest> answer_stranger(
    BridgeState& bridge, const InboundMessage& message,
    const std::optional<ParsedSlashCommand>& command,
    const std::function<void(std::string_view summary)>& log_error) {
  if (command && command->kind == Kind::kPair) {
    std::string reply;
    const auto attempt = [&](PersistedRemoteConfig& config) -> Result<> {
      reply = try_pairing(config, message, command->argument, bridge.codex.clock());
      return {};
    };
    // An attempt counts only once it is on the disk: else each restart would give five more.
    if (const auto saved = bridge.remote_config.commit(attempt); !saved) {
      log_error(fmt::format("配对记录无法保存，已暂停配对：{}", saved.error()));
      reply =
          "电脑端暂时无法保存配对记录，已暂停配对。"
          "请在电脑端「Orvana → 手机远程操控」查看日志后再试。";
    }
    return std::make_unique<FixedReply>(reply, is_allowed(bridge.remote_config, message));
  }
  const bool has_users = bridge.remote_config.read(
      [&](const auto& config) { return !config.channel(platform(message)).allowed_users.empty(); });
  if (has_users) return nullptr;
  return std::make_unique<FixedReply>(
      "当前账号尚未完成安全配对。请在电脑端「Orvana → 手机远程操控」查看 6 位配对码，"
      "并直接发送该 6 位数字（或 /pair 配对码）完成绑定。",
      /*is_authorized=*/false);
}

}  // namespace

RemoteBridge::RemoteBridge(CodexContext& codex, RemoteStore& store, TaskActivity& task_activity,
                           std::string app_version)
    : state_(new BridgeState{.codex = codex,
                             .remote_config = store,
                             .task_activity = task_activity,
                             .turn_runner = CodexTurnRunner(codex, std::move(app_version))}) {}

RemoteBridge::~RemoteBridge() {
  state_->arrivals.drop_waiting();
  state_->session_locks.drop_waiting();
}

std::unique_ptr<RemoteRequest> RemoteBridge::handle_inbound_rich(
    InboundMessage message, const BridgeContextProvider& context,
    const std::function<void(std::string_view summary)>& log_error) {
  auto task = state_->task_activity.begin_task();
  const bool is_authorized = is_allowed(state_->remote_config, message);
  if (!task) return std::make_unique<FixedReply>(task.error(), is_authorized);
  if (is_blank(message.text)) return nullptr;
  auto command = parse_slash_command(message.text);
  if (!is_authorized) return answer_stranger(*state_, message, command, log_error);

  auto runtime = context();
  if (!runtime) return std::make_unique<FixedReply>(runtime.error(), /*is_authorized=*/true);
  std::string key = fmt::format("{}:{}", enum_name(message.origin), trim(message.conversation_id));
  if (auto refusal = refuse_if_crowded(*state_, key, command)) return refusal;
  std::string crowd = key;
  Session session(state_->codex, state_->remote_config, std::move(key), std::move(message));
  if (session.message().context_token) session.open();
  return std::make_unique<AuthorizedRequest>(*state_, *std::move(task), std::move(session),
                                             std::move(command), std::move(runtime).take(),
                                             std::move(crowd));
}

std::unique_ptr<RemoteRequest> RemoteBridge::execute_hub_task(
    std::string session_id, std::string_view prompt, Result<BridgeRuntimeContext> context) {
  auto task = state_->task_activity.begin_task();
  if (!task) return std::make_unique<FixedReply>(task.error(), /*is_authorized=*/true);
  if (!context) return std::make_unique<FixedReply>(context.error(), /*is_authorized=*/true);
  auto command = parse_slash_command(prompt);
  if (auto refusal = refuse_if_crowded(*state_, std::string(kHubCrowd), command)) return refusal;
  Session session(state_->codex, state_->remote_config, hub_session_key(session_id),
                  {.conversation_id = session_id,
                   .sender_id = "cloud-hub",
                   .text = std::string(trim(prompt)),
                   .origin = MessageOrigin::kHub});
  return std::make_unique<AuthorizedRequest>(*state_, *std::move(task), std::move(session),
                                             std::move(command), std::move(context).take(),
                                             std::string(kHubCrowd));
}

bool RemoteBridge::cancel_running_task(const std::string& session_key) {
  return state_->cancel_handles.cancel(session_key);
}

std::optional<std::string> RemoteBridge::resolve_cached_cli_path(
    const std::optional<std::string>& custom_app_path) {
  return state_->cli_cache.resolve_cached_cli_path(custom_app_path);
}

bool RemoteBridge::is_app_server_warm() const {
  return state_->turn_runner.is_warm();
}

}  // namespace orvana
