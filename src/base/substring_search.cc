#include "base/substring_search.h"

#include <cstdint>
#include <unordered_map>

namespace orvana {
namespace {

// A trie of the needles with the links of a failed match, walked as an automaton.
class Automaton {
 public:
  explicit Automaton(std::span<const std::string> needles) {
    states_.emplace_back();
    ends_.reserve(needles.size());
    for (const std::string& needle : needles) {
      uint32_t state = 0;
      for (const char c : needle) {
        const auto [found, added] = edges_.try_emplace(key(state, c), states_.size());
        if (added) states_.emplace_back();
        state = found->second;
      }
      ends_.push_back(state);
    }
    link_failures();
  }

  uint32_t step(uint32_t state, char c) const {
    for (;;) {
      if (const auto found = edges_.find(key(state, c)); found != edges_.end()) {
        return found->second;
      }
      if (state == 0) return 0;
      state = states_[state].failure;
    }
  }

  // Marks every state whose string ends at a visited state's: a needle stands in the text when its
  // state is marked.
  void close_visits(std::vector<bool>& visited) const {
    for (auto state = by_depth_.rbegin(); state != by_depth_.rend(); ++state) {
      if (visited[*state]) visited[states_[*state].failure] = true;
    }
  }

  size_t size() const { return states_.size(); }
  uint32_t end_of(size_t needle) const { return ends_[needle]; }

 private:
  struct State {
    uint32_t failure = 0;
    std::vector<std::pair<char, uint32_t>> children;
  };

  static uint64_t key(uint32_t state, char c) {
    return (uint64_t{state} << 8) | static_cast<unsigned char>(c);
  }

  void link_failures() {
    for (const auto& [edge, child] : edges_) {
      states_[edge >> 8].children.emplace_back(static_cast<char>(edge & 0xFF), child);
    }
    // Breadth first, so that a state's failure is linked before the states below it.
    by_depth_.push_back(0);
    for (size_t next = 0; next < by_depth_.size(); ++next) {
      const uint32_t parent = by_depth_[next];
      for (const auto& [c, child] : states_[parent].children) {
        states_[child].failure = parent == 0 ? 0 : step(states_[parent].failure, c);
        by_depth_.push_back(child);
      }
    }
    for (State& state : states_) state.children = {};
  }

  std::vector<State> states_;
  std::unordered_map<uint64_t, uint32_t> edges_;
  std::vector<uint32_t> ends_;
  std::vector<uint32_t> by_depth_;
};

}  // namespace

std::optional<std::vector<bool>> find_substrings(std::string_view text,
                                                 std::span<const std::string> needles,
                                                 std::stop_token stop) {
  constexpr size_t kBetweenStopChecks = 64 * 1024;
  const Automaton automaton(needles);
  std::vector<bool> visited(automaton.size());
  visited[0] = true;
  uint32_t state = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (at % kBetweenStopChecks == 0 && stop.stop_requested()) return std::nullopt;
    state = automaton.step(state, text[at]);
    visited[state] = true;
  }
  if (stop.stop_requested()) return std::nullopt;
  automaton.close_visits(visited);

  std::vector<bool> found(needles.size());
  for (size_t needle = 0; needle < needles.size(); ++needle) {
    found[needle] = visited[automaton.end_of(needle)];
  }
  return found;
}

}  // namespace orvana
