#include "base/substring_search.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>

namespace orvana {
namespace {

// A trie of the needles with the links of a failed match, walked as an automaton. Each state's
// edges lie together, in the order of their bytes, and the root's are a table: the walk looks
// nothing up by hashing.
class Automaton {
 public:
  explicit Automaton(std::span<const std::string> needles) {
    // Built as a map of edges, which is then laid out state by state.
    std::map<std::pair<uint32_t, unsigned char>, uint32_t> edges;
    uint32_t states = 1;
    ends_.reserve(needles.size());
    for (const std::string& needle : needles) {
      uint32_t state = 0;
      for (const char c : needle) {
        const auto [found, added] =
            edges.try_emplace({state, static_cast<unsigned char>(c)}, states);
        if (added) ++states;
        state = found->second;
      }
      ends_.push_back(state);
    }
    first_edge_.assign(states + 1, 0);
    for (const auto& [edge, child] : edges) ++first_edge_[edge.first + 1];
    for (uint32_t state = 0; state < states; ++state) first_edge_[state + 1] += first_edge_[state];
    edges_.reserve(edges.size());
    for (const auto& [edge, child] : edges) edges_.push_back({edge.second, child});
    root_.fill(0);
    for (const Edge& edge : edges_of(0)) root_[edge.byte] = edge.to;
    link_failures(states);
  }

  // Plain loops over the edges: a state has few of them, and only the root many.
  uint32_t step(uint32_t state, char c) const {
    constexpr uint32_t kFewEdges = 16;
    const auto byte = static_cast<unsigned char>(c);
    const Edge* edges = edges_.data();
    const uint32_t* first = first_edge_.data();
    while (state != 0) {
      const Edge* edge = edges + first[state];
      const Edge* end = edges + first[state + 1];
      if (end - edge > kFewEdges) {
        edge = std::lower_bound(edge, end, byte,
                                [](const Edge& a, unsigned char b) { return a.byte < b; });
        if (edge != end && edge->byte == byte) return edge->to;
      } else {
        for (; edge != end; ++edge) {
          if (edge->byte == byte) return edge->to;
        }
      }
      state = failure_[state];
    }
    return root_[byte];
  }

  // Marks every state whose string ends at a visited state's: a needle stands in the text when its
  // state is marked.
  void close_visits(std::vector<uint8_t>& visited) const {
    for (auto state = by_depth_.rbegin(); state != by_depth_.rend(); ++state) {
      if (visited[*state]) visited[failure_[*state]] = 1;
    }
  }

  size_t size() const { return failure_.size(); }
  uint32_t end_of(size_t needle) const { return ends_[needle]; }

 private:
  struct Edge {
    unsigned char byte;
    uint32_t to;
  };

  std::span<const Edge> edges_of(uint32_t state) const {
    return std::span(edges_).subspan(first_edge_[state],
                                     first_edge_[state + 1] - first_edge_[state]);
  }

  // Breadth first, so that a state's failure is linked before the states below it.
  void link_failures(uint32_t states) {
    failure_.assign(states, 0);
    by_depth_.reserve(states);
    by_depth_.push_back(0);
    for (size_t next = 0; next < by_depth_.size(); ++next) {
      const uint32_t parent = by_depth_[next];
      for (const Edge& edge : edges_of(parent)) {
        failure_[edge.to] = parent == 0 ? 0 : step(failure_[parent], static_cast<char>(edge.byte));
        by_depth_.push_back(edge.to);
      }
    }
  }

  std::vector<uint32_t> first_edge_;
  std::vector<Edge> edges_;
  std::array<uint32_t, 256> root_;
  std::vector<uint32_t> failure_;
  std::vector<uint32_t> ends_;
  std::vector<uint32_t> by_depth_;
};

}  // namespace

std::optional<std::vector<bool>> find_substrings(std::string_view text,
                                                 std::span<const std::string> needles,
                                                 std::stop_token stop) {
  constexpr size_t kBetweenStopChecks = 64 * 1024;
  const Automaton automaton(needles);
  std::vector<uint8_t> visited(automaton.size());
  uint8_t* marks = visited.data();
  marks[0] = 1;
  uint32_t state = 0;
  for (size_t from = 0; from < text.size(); from += kBetweenStopChecks) {
    if (stop.stop_requested()) return std::nullopt;
    const char* at = text.data() + from;
    const char* end = at + std::min(kBetweenStopChecks, text.size() - from);
    for (; at != end; ++at) {
      state = automaton.step(state, *at);
      marks[state] = 1;
    }
  }
  if (stop.stop_requested()) return std::nullopt;
  automaton.close_visits(visited);

  std::vector<bool> found(needles.size());
  for (size_t needle = 0; needle < needles.size(); ++needle) {
    found[needle] = visited[automaton.end_of(needle)] != 0;
  }
  return found;
}

}  // namespace orvana
