#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "base/clock.h"

namespace orvana {

struct LeastRate {
  uint64_t bytes = 0;
  Duration window = Duration::max();
};

// Judges whether a body keeps up its least rate in every window of time, wherever the window
// begins. Only the time spent waiting for the body counts: bytes that arrive while the reader is
// busy with the last piece wait in the connection, and no server is to blame for that. One thread
// uses it.
class LeastRateMeter {
 public:
  using Now = std::function<Instant()>;

  explicit LeastRateMeter(LeastRate least, Now now = std::chrono::steady_clock::now)
      : least_(least), now_(std::move(now)) {}

  // The body begins; until then every wait is free.
  void begin();
  // Around each wait for the body. Bytes may arrive only in between.
  void resume();
  void pause();
  void add(uint64_t bytes);

  // False once some window of waiting has passed with too few bytes in it.
  bool holds() const;
  // How much more waiting, without another byte, before `holds` may turn false.
  Duration time_to_judge() const;

 private:
  struct Mark {
    Duration waited;
    uint64_t total;
  };

  Duration waited() const;
  // When the window that ends at each mark's time plus the window falls short.
  std::optional<Duration> first_shortfall() const;

  const LeastRate least_;
  const Now now_;
  bool has_begun_ = false;
  Duration waited_before_{};
  std::optional<Instant> waiting_since_;
  uint64_t total_ = 0;
  bool fell_short_ = false;
  // The running total after each arrival, by the waiting time it came at. The first is where the
  // body began, and none is older than the one that opens the window ending now.
  std::deque<Mark> marks_;
};

}  // namespace orvana
