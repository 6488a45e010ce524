#pragma once

#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/clock.h"
#include "remote_types/store.h"

namespace orvana {

// The messages that a loop has handled, so that one delivered again does not run again. A full set
// forgets its oldest. Keys are kept as digests: a peer chooses their length.
class SeenSet {
 public:
  explicit SeenSet(size_t capacity) : capacity_(capacity) {}

  // False when the key is remembered still. Else it is, until `expiry`.
  bool insert(std::string_view key, Deadline expiry = kNoDeadline);

 private:
  struct Entry {
    std::string digest;
    Deadline expiry;
  };
  using Entries = std::list<Entry>;

  void erase(Entries::iterator entry);

  size_t capacity_;
  // Oldest first.
  Entries entries_;
  std::unordered_map<std::string_view, Entries::iterator> by_digest_;
};

// The same, kept apart for the channel's paired users and for everyone else, so that a flood from
// strangers cannot push a user's message out and have its redelivery run again.
class SeenMessages {
 public:
  SeenMessages(RemoteChannelKind channel, size_t capacity)
      : channel_(channel), users_(capacity), strangers_(capacity) {}

  // As `SeenSet::insert`, in the set of the sender's kind as the settings have it now.
  bool insert(RemoteStore& store, std::string_view sender, std::string_view key,
              Deadline expiry = kNoDeadline);

 private:
  const RemoteChannelKind channel_;
  SeenSet users_;
  SeenSet strangers_;
};

}  // namespace orvana
