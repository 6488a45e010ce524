#include "remote_pairing/pairing.h"

#include <algorithm>

#include "base/crypto.h"
#include "base/text.h"

namespace orvana {
namespace {

constexpr uint32_t kMaxAttempts = 5;
// How far the clock may have been set back since a code was issued.
constexpr UnixSeconds kClockTolerance = 60;

void issue_code(PersistedRemoteConfig& config, UnixSeconds now) {
  constexpr uint64_t kCodes = 1'000'000;
  uint64_t number = 0;
  do {
    number = random_u64();
  } while (number >= UINT64_MAX - UINT64_MAX % kCodes);
  config.pairing_code = fmt::format("{:06}", number % kCodes);
  config.pairing_code_issued_at = now;
}

bool has_good_code(const PersistedRemoteConfig& config, UnixSeconds now) {
  const UnixSeconds issued = config.pairing_code_issued_at;
  if (count_characters(trim(config.pairing_code)) != 6) return false;
  return issued <= now ? now - issued <= kPairingCodeLifetime : issued - now <= kClockTolerance;
}

}  // namespace

PairingCheckResult check_pairing_attempt(PersistedRemoteConfig& config, std::string_view attempt,
                                         UnixSeconds now) {
  if (is_pairing_locked(config)) return PairingCheckResult::kLocked;
  if (renew_expired_pairing_code(config, now)) return PairingCheckResult::kExpired;
  if (equals_in_constant_time(trim(attempt), trim(config.pairing_code))) {
    rotate_pairing_code(config, now);
    return PairingCheckResult::kAccepted;
  }
  ++config.pairing_failed_attempts;
  if (!is_pairing_locked(config)) return PairingCheckResult::kWrongCode;
  issue_code(config, now);
  return PairingCheckResult::kLocked;
}

uint32_t pairing_attempts_left(const PersistedRemoteConfig& config) {
  return kMaxAttempts - std::min(config.pairing_failed_attempts, kMaxAttempts);
}

bool is_pairing_locked(const PersistedRemoteConfig& config) {
  return pairing_attempts_left(config) == 0;
}

bool renew_expired_pairing_code(PersistedRemoteConfig& config, UnixSeconds now) {
  if (is_pairing_locked(config) || has_good_code(config, now)) return false;
  issue_code(config, now);
  return true;
}

void rotate_pairing_code(PersistedRemoteConfig& config, UnixSeconds now) {
  issue_code(config, now);
  config.pairing_failed_attempts = 0;
}

void allow_sender(PersistedRemoteConfig& config, RemoteChannelKind kind, std::string_view sender) {
  sender = trim(sender);
  if (sender.empty() || is_allowed_sender(config, kind, sender)) return;
  config.channel(kind).allowed_users.emplace_back(sender);
}

bool is_allowed_sender(const PersistedRemoteConfig& config, RemoteChannelKind kind,
                       std::string_view sender) {
  return std::ranges::count(config.channel(kind).allowed_users, sender) > 0;
}

}  // namespace orvana
