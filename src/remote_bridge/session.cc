#include "remote_bridge/session.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "remote_pairing/pairing.h"

namespace orvana {
namespace {

// The hub names a new session whenever it likes, so only its most recently used are kept: the
// settings file, and each save of it, would otherwise grow with every session it ever named.
constexpr size_t kMaxHubSessions = 100;

// Makes room for one more of the hub's sessions beside those of `config`, sparing `kept`.
void forget_least_recent_hub_sessions(PersistedRemoteConfig& config, std::string_view kept) {
  std::vector<std::map<std::string, RemoteSessionRecord>::iterator> hub;
  for (auto session = config.sessions.begin(); session != config.sessions.end(); ++session) {
    if (is_hub_session_key(session->first) && session->first != kept) hub.push_back(session);
  }
  if (hub.size() < kMaxHubSessions) return;
  const auto excess = static_cast<std::ptrdiff_t>(hub.size() + 1 - kMaxHubSessions);
  std::ranges::nth_element(hub, hub.begin() + excess, {},
                           [](const auto& session) { return session->second.updated_at; });
  for (auto session = hub.begin(); session != hub.begin() + excess; ++session) {
    config.sessions.erase(*session);
  }
}

Path default_workspace_dir(const CodexContext& codex) {
  Path directory = codex.user_home.value_or(".") / "CodexRemote";
  codex.files.create_directories(directory).ignore();
  return directory;
}

}  // namespace

std::string default_working_directory(const CodexContext& codex,
                                      const PersistedRemoteConfig& config) {
  return config.default_cwd ? *config.default_cwd : path_text(default_workspace_dir(codex));
}

std::string hub_session_key(std::string_view session_id) {
  return fmt::format("hub:{}", trim(session_id));
}

bool is_hub_session_key(std::string_view key) {
  return key.starts_with(hub_session_key(""));
}

Session::Session(const CodexContext& codex, RemoteStore& store, std::string key,
                 InboundMessage message)
    : codex_(codex),
      store_(store),
      key_(std::move(key)),
      message_(std::move(message)),
      hub_url_(store.read([](const auto& config) { return config.cloud_hub.hub_url; })) {}

Result<> Session::ensure_still_trusted() const {
  const bool is_trusted = store_.read([&](const PersistedRemoteConfig& config) {
    if (is_hub()) return config.cloud_hub.enabled && config.cloud_hub.hub_url == hub_url_;
    return is_allowed_sender(config, platform_of(message_.origin).value(), message_.sender_id);
  });
  if (is_trusted) return {};
  return fail("该通道已在电脑端解绑或断开，排队中的任务未执行。");
}

SessionSnapshot Session::look() const {
  return store_.read([&](const PersistedRemoteConfig& config) {
    const auto found = config.sessions.find(key_);
    const auto record = found != config.sessions.end() ? found->second : new_session_record(config);
    return SessionSnapshot{.record = record,
                           .effort = record.reasoning_effort.value_or(config.reasoning_effort),
                           .sandbox_mode = config.sandbox_mode,
                           .auto_publish_preview = config.auto_publish_preview,
                           .preview_base_url = config.preview_base_url,
                           .preview_addresses = PreviewAddresses::from(config, codex_.product)};
  });
}

void Session::open() const {
  store_.change([&](PersistedRemoteConfig& config) {
    RemoteSessionRecord& record = record_in(config);
    if (message_.context_token) record.context_token = message_.context_token;
    record.updated_at = codex_.clock();
  });
}

void Session::update(const Change& change) const {
  store_.change([&](PersistedRemoteConfig& config) { record_in(config); });
  update_existing(change);
}

void Session::update_existing(const Change& change) const {
  const auto saved = store_.update([&](PersistedRemoteConfig& config) {
    const auto found = config.sessions.find(key_);
    if (found == config.sessions.end()) return;
    change(found->second);
    found->second.updated_at = codex_.clock();
  });
  saved.ignore();
}

void Session::finish_turn(const SessionSnapshot& begun, const Change& change) const {
  update_existing([&](RemoteSessionRecord& record) {
    if (record.generation == begun.record.generation) change(record);
  });
}

Path Session::usable_directory(const SessionSnapshot& snapshot) const {
  const Path directory = snapshot.record.cwd;
  return codex_.files.is_directory(directory) ? directory : default_workspace_dir(codex_);
}

RemoteSessionRecord Session::new_session_record(const PersistedRemoteConfig& config) const {
  // The hub's records have always been stored under WeChat's kind.
  return {.channel = platform_of(message_.origin).value_or(RemoteChannelKind::kWeChat),
          .peer_id = message_.conversation_id,
          .cwd = default_working_directory(codex_, config),
          .context_token = message_.context_token,
          .updated_at = codex_.clock()};
}

RemoteSessionRecord& Session::record_in(PersistedRemoteConfig& config) const {
  if (!config.sessions.contains(key_)) {
    if (is_hub()) forget_least_recent_hub_sessions(config, key_);
    config.sessions.emplace(key_, new_session_record(config));
  }
  return config.sessions.at(key_);
}

}  // namespace orvana
