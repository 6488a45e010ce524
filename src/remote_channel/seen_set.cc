/*
 * Remembers keys by digest in a list in order of arrival, with a map for finding them, and picks
 * one of two such sets by whether the sender is allowed.
 */
#include "remote_channel/seen_set.h"

#include <algorithm>

#include "base/crypto.h"
#include "remote_pairing/pairing.h"

namespace orvana {

bool SeenSet::insert(std::string_view key, Deadline expiry) {
  const auto now = std::chrono::steady_clock::now();
  const auto has_expired = [&](const Entry& entry) { return entry.expiry <= now; };

  std::string digest = sha256_hex(key);
  if (const auto found = by_digest_.find(digest); found != by_digest_.end()) {
    if (!has_expired(*found->second)) return false;
    // An expired key frees its own place, so a full set loses no other entry.
    erase(found->second);
  } else if (entries_.size() >= capacity_) {
    // Expiries need not follow the order of arrival, so the whole list is searched before a live
    // entry is given up.
    const auto expired = std::ranges::find_if(entries_, has_expired);
    erase(expired != entries_.end() ? expired : entries_.begin());
  }
  const auto entry = entries_.insert(entries_.end(), {std::move(digest), expiry});
  by_digest_.emplace(entry->digest, entry);
  return true;
}

void SeenSet::erase(Entries::iterator entry) {
  // The map goes first, since its key is a view of the digest that the list node owns.
  by_digest_.erase(entry->digest);
  entries_.erase(entry);
}

bool SeenMessages::insert(RemoteStore& store, std::string_view sender, std::string_view key,
                          Deadline expiry) {
  const bool is_user = store.read([&](const PersistedRemoteConfig& config) {
    return is_allowed_sender(config, channel_, sender);
  });
  return (is_user ? users_ : strangers_).insert(key, expiry);
}

}  // namespace orvana
