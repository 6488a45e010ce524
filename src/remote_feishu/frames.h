#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"

// The frames of Feishu's long connection, which are Protocol Buffers messages.

namespace orvana {

struct PbFrame {
  static constexpr int32_t kData = 1;

  uint64_t seq_id = 0;
  uint64_t log_id = 0;
  int32_t service = 0;
  // 0 for a control frame.
  int32_t method = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string payload_encoding;
  std::string payload_type;
  std::string payload;
  std::string log_id_new;

  // The first of that name.
  std::optional<std::string_view> header(std::string_view key) const;
};

// Any field may be missing. Nothing for bytes that are no such message.
std::optional<PbFrame> decode_pbbp2_frame(std::string_view bytes);
// Writes the four numbers and both halves of each header even when they are zero or empty: the
// platform's schema requires them.
std::string encode_pbbp2_frame(const PbFrame& frame);

std::string build_feishu_ack_frame(PbFrame received);
std::string build_feishu_ping_frame(int32_t service);

// Joins the payloads that come in several frames. What the peer can make it hold is bounded.
class FeishuFragmentAssembler {
 public:
  explicit FeishuFragmentAssembler(Duration patience = std::chrono::seconds(10))
      : patience_(patience) {}

  // The whole payload, once its last fragment has come.
  std::optional<std::string> push(const PbFrame& frame);

 private:
  struct Partial {
    uint64_t count;
    Deadline expiry;
    std::map<uint64_t, std::string> fragments;
    // With an allowance for keeping each, so that empty ones count too.
    size_t bytes = 0;
  };

  Duration patience_;
  std::map<std::string, Partial> partials_;
};

}  // namespace orvana
