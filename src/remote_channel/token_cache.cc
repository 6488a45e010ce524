/*
 * Hands out cached tokens until their deadline and fetches new ones outside the lock. A generation
 * number, raised when everything is cleared, keeps a fetch begun earlier from storing its token.
 */
#include "remote_channel/token_cache.h"

#include <algorithm>

namespace orvana {

TokenCache::Token TokenCache::Token::expiring_in(uint64_t seconds, std::string value) {
  // Clamping first keeps the subtraction from wrapping: 7200 gives 6900 seconds, while 100 is
  // raised to 360 and gives 60.
  return {std::move(value),
          std::chrono::seconds(std::clamp<uint64_t>(seconds, 360, UINT32_MAX) - 300)};
}

Result<std::string> TokenCache::get_token(const std::string& key,
                                          const std::function<Result<Token>()>& fetch) {
  uint64_t generation = 0;
  {
    const auto state = TRY(state_.lock());
    const auto found = state->entries.find(key);
    if (found != state->entries.end() && std::chrono::steady_clock::now() < found->second.expiry) {
      return found->second.value;
    }
    generation = state->generation;
  }
  const Token token = TRY(fetch());
  const auto state = TRY(state_.lock());
  if (state->generation == generation) {
    state->entries[key] = {token.value, deadline_after(token.lifetime)};
  }
  return token.value;
}

// Leaves the generation alone, so a fetch already under way may still store its token under this
// key.
void TokenCache::invalidate(const std::string& key) {
  if (const auto state = state_.lock()) (*state)->entries.erase(key);
}

void TokenCache::invalidate() {
  if (const auto state = state_.lock()) **state = {.generation = (*state)->generation + 1};
}

}  // namespace orvana
