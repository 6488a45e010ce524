#pragma once

#include <string_view>

#include "remote_types/settings.h"

// Who may drive Codex: a sender pairs with the six-digit code that the desktop shows. Wrong codes
// are counted across new codes and restarts, so that guessing ends after five. Callers save.

namespace orvana {

inline constexpr UnixSeconds kPairingCodeLifetime = 600;

enum class PairingCheckResult { kAccepted, kWrongCode, kExpired, kLocked };

// Any code is good for one pairing: an accepted, expired or locked-out one is replaced.
PairingCheckResult check_pairing_attempt(PersistedRemoteConfig& config, std::string_view attempt,
                                         UnixSeconds now);
uint32_t pairing_attempts_left(const PersistedRemoteConfig& config);
bool is_pairing_locked(const PersistedRemoteConfig& config);

// Replaces a code that is no longer good, unless pairing is locked. True if it did.
bool renew_expired_pairing_code(PersistedRemoteConfig& config, UnixSeconds now);
// A new code and five new attempts.
void rotate_pairing_code(PersistedRemoteConfig& config, UnixSeconds now);

void allow_sender(PersistedRemoteConfig& config, RemoteChannelKind kind, std::string_view sender);
bool is_allowed_sender(const PersistedRemoteConfig& config, RemoteChannelKind kind,
                       std::string_view sender);

}  // namespace orvana
