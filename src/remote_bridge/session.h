#pragma once

#include <functional>
#include <string>

#include "codex_config/context.h"
#include "remote_artifact/preview_urls.h"
#include "remote_types/messages.h"
#include "remote_types/store.h"

namespace orvana {

// The setting, else `CodexRemote` in the user's home, which is created if it is missing.
std::string default_working_directory(const CodexContext& codex,
                                      const PersistedRemoteConfig& config);

std::string hub_session_key(std::string_view session_id);
bool is_hub_session_key(std::string_view key);

// A chat's record and the settings that go with it, as they were at one moment.
struct SessionSnapshot {
  // As it would be created, if there is none.
  RemoteSessionRecord record;
  // The record's own, else the setting.
  RemoteReasoningEffort effort;
  RemoteSandboxMode sandbox_mode;
  bool auto_publish_preview;
  // As it is stored, which may be blank.
  std::string preview_base_url;
  PreviewAddresses preview_addresses;
};

// The record of the chat that a message came from. A save that fails never fails a request.
class Session {
 public:
  using Change = std::function<void(RemoteSessionRecord&)>;

  Session(const CodexContext& codex, RemoteStore& store, std::string key, InboundMessage message);

  const std::string& key() const { return key_; }
  const InboundMessage& message() const { return message_; }
  // Only the hub's most recently used records are kept.
  bool is_hub() const { return message_.origin == MessageOrigin::kHub; }

  // Creates no record.
  SessionSnapshot look() const;
  // Creates a missing record and notes the message's context token, in memory only.
  void open() const;
  // Fails once the sender has been unbound, or the hub that sent the task has been left.
  Result<> ensure_still_trusted() const;

  // Creates a missing record, changes it and saves.
  void update(const Change& change) const;
  // Does nothing when there is no record.
  void update_existing(const Change& change) const;
  // Stores what a turn brought, unless the chat has started afresh since the turn took `begun`.
  void finish_turn(const SessionSnapshot& begun, const Change& change) const;

  // The record's directory, or the built-in workspace when that is gone.
  Path usable_directory(const SessionSnapshot& snapshot) const;

 private:
  RemoteSessionRecord new_session_record(const PersistedRemoteConfig& config) const;
  RemoteSessionRecord& record_in(PersistedRemoteConfig& config) const;

  const CodexContext& codex_;
  RemoteStore& store_;
  const std::string key_;
  const InboundMessage message_;
  // As it was when the message came.
  const std::string hub_url_;
};

}  // namespace orvana
