#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "base/clock.h"
#include "base/guarded.h"

namespace orvana {

// Tokens that a platform hands out for a while, by whom they are for. Any thread may call.
class TokenCache {
 public:
  struct Token {
    // To be used until five minutes before it expires, but for a minute at the least.
    static Token expiring_in(uint64_t seconds, std::string value);

    std::string value;
    // How long it is to be used.
    Duration lifetime;
  };

  // A fresh token, else the one that `fetch` gets. No lock is held meanwhile, so two may fetch.
  Result<std::string> get_token(const std::string& key,
                                const std::function<Result<Token>()>& fetch);
  void invalidate(const std::string& key);
  // Also discards what is being fetched just now.
  void invalidate();

 private:
  struct Entry {
    std::string value;
    Deadline expiry;
  };
  struct State {
    std::map<std::string, Entry> entries;
    uint64_t generation = 0;
  };

  Guarded<State> state_{"令牌缓存不可用"};
};

}  // namespace orvana
