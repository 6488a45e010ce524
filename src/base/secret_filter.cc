#include "base/secret_filter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/json.h"
#include "base/json_writer.h"
#include "base/text.h"

namespace orvana {
namespace {

// Also the length of the windows that pieces are found by: every piece worth masking holds one.
constexpr size_t kShortestSecret = 8;

uint64_t window_at(std::string_view text, size_t at) {
  uint64_t window;
  std::memcpy(&window, text.data() + at, sizeof window);
  return window;
}

bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The 8-byte windows of the held secrets, by open addressing: a lookup for every byte of every text
// that leaves the program must cost next to nothing.
class WindowSet {
 public:
  bool empty() const { return count_ == 0 && !has_zero_; }

  bool contains(uint64_t window) const {
    if (window == 0) return has_zero_;
    if (slots_.empty()) return false;
    for (size_t at = slot(window);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == window) return true;
      if (slots_[at] == 0) return false;
    }
  }

  void insert(uint64_t window) {
    if (window == 0) {
      has_zero_ = true;
      return;
    }
    if ((count_ + 1) * 2 > slots_.size()) grow();
    for (size_t at = slot(window);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == window) return;
      if (slots_[at] == 0) {
        slots_[at] = window;
        ++count_;
        return;
      }
    }
  }

 private:
  size_t slot(uint64_t window) const { return (window * 0x9E3779B97F4A7C15ULL) >> shift_; }

  void grow() {
    std::vector<uint64_t> old = std::exchange(slots_, {});
    slots_.assign(std::max<size_t>(16, old.size() * 2), 0);
    shift_ = 64 - std::countr_zero(slots_.size());
    count_ = 0;
    for (const uint64_t window : old)
      if (window != 0) insert(window);
  }

  std::vector<uint64_t> slots_;
  int shift_ = 63;
  size_t count_ = 0;
  bool has_zero_ = false;
};

// In JSON, from a point that is not inside an escape to the next such point.
size_t json_step(std::string_view json, size_t at) {
  if (json[at] != '\\') return 1;
  return at + 1 < json.size() && json[at + 1] == 'u' ? 6 : 2;
}

// Prose such as "Bearer authentication" is no token: one has digits or signs among its letters.
bool looks_like_token(std::string_view word) {
  return word.size() >= kShortestSecret &&
         std::ranges::any_of(word, [](char c) { return !is_ascii_letter(c); });
}

std::string mask_bearer_tokens(std::string_view prefix, std::string text) {
  constexpr std::string_view kScheme = "bearer";
  const std::string lower = to_ascii_lower(text);
  std::string masked;
  size_t copied = 0;
  for (size_t at = lower.find(kScheme); at != std::string::npos;
       at = lower.find(kScheme, at + kScheme.size())) {
    size_t start = at + kScheme.size();
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    size_t end = start;
    while (end < text.size() && is_token_character(text[end])) ++end;
    const std::string_view token = std::string_view(text).substr(start, end - start);
    if (start == at + kScheme.size() || !looks_like_token(token)) continue;
    masked.append(text, copied, start - copied);
    masked += mask_secret(prefix, token);
    copied = end;
    at = end - kScheme.size();
  }
  if (copied == 0) return text;
  return masked.append(text, copied);
}

}  // namespace

// Everything about the held secrets that masking needs is worked out once, when one is held.
class SecretFilter::Spelling {
 public:
  explicit Spelling(std::string piece) : piece_(std::move(piece)) {}

  // Whether this very secret is held.
  bool contains(std::string_view written) const {
    const Held* whole = find_whole(written, 0);
    return whole && whole->written->size() == written.size();
  }

  // Whether a held secret stands whole anywhere in the text.
  bool appears_in(std::string_view text) const {
    const char* bytes = text.data();
    for (size_t at = 0; at + kShortestSecret <= text.size(); ++at) {
      if (first_bytes_[static_cast<unsigned char>(bytes[at])] &&
          windows_.contains(window_at(text, at)) && find_whole(text, at)) {
        return true;
      }
    }
    return false;
  }

  void add(std::shared_ptr<const std::string> written, std::string shown) {
    const std::string_view text = *written;
    const char* bytes = text.data();
    for (size_t at = 0; at + kShortestSecret <= text.size(); ++at) {
      const uint64_t window = window_at(text, at);
      windows_.insert(window);
      first_bytes_[static_cast<unsigned char>(bytes[at])] = true;
      // A run of one byte has one window, however long it is.
      if (window == 0x0101010101010101ULL * static_cast<unsigned char>(bytes[at])) {
        while (at + kShortestSecret < text.size() && bytes[at + kShortestSecret] == bytes[at]) ++at;
      }
    }
    std::vector<size_t>& starting = starts_[window_at(text, 0)];
    starting.push_back(held_.size());
    held_.push_back({std::move(written), std::move(shown)});
    // Longest first, so that a secret that begins with another is shown whole.
    std::ranges::sort(starting, std::greater{},
                      [&](size_t index) { return held_[index].written->size(); });
  }

  // Each stretch of the text that is covered by windows of the held secrets is masked, widened to
  // whole characters and, in JSON, to whole escapes.
  std::string mask(std::string_view text, bool is_json) const {
    if (windows_.empty() || text.size() < kShortestSecret) return std::string(text);
    std::string masked;
    size_t copied = 0;
    const char* bytes = text.data();
    for (size_t at = 0; at + kShortestSecret <= text.size();) {
      // Most bytes begin no window of any secret, and this tells so at once.
      if (!first_bytes_[static_cast<unsigned char>(bytes[at])] ||
          !windows_.contains(window_at(text, at))) {
        ++at;
        continue;
      }
      size_t start = at;
      // A whole secret that starts here covers itself: its windows need no lookups.
      const Held* whole = find_whole(text, at);
      size_t end = at + (whole ? whole->written->size() : kShortestSecret);
      for (size_t next = end - kShortestSecret + 1;
           next < end && next + kShortestSecret <= text.size(); ++next) {
        if (windows_.contains(window_at(text, next))) end = next + kShortestSecret;
      }
      while (start > copied && is_continuation(text[start])) --start;
      while (end < text.size() && is_continuation(text[end])) ++end;
      if (is_json) {
        // `copied` is not inside an escape: walking on from there finds where each one lies.
        size_t point = copied;
        while (point < start && point + json_step(text, point) <= start) {
          point += json_step(text, point);
        }
        start = point;
        // A whole secret's JSON spelling ends where an escape may begin.
        if (whole && start == at) point += whole->written->size();
        while (point < end) point += json_step(text, point);
        end = std::min(point, text.size());
      }
      masked.append(text, copied, start - copied);
      show(text.substr(start, end - start), masked);
      copied = at = end;
    }
    if (copied == 0) return std::string(text);
    return masked.append(text, copied);
  }

 private:
  struct Held {
    std::shared_ptr<const std::string> written;
    std::string shown;
  };

  // The longest held secret that stands whole at `from`, if no more than `budget` bytes must be
  // compared to find it.
  const Held* find_whole(std::string_view text, size_t from, size_t* budget = nullptr) const {
    if (text.size() - from < kShortestSecret) return nullptr;
    const auto starting = starts_.find(window_at(text, from));
    if (starting == starts_.end()) return nullptr;
    for (const size_t index : starting->second) {
      const std::string& written = *held_[index].written;
      if (written.size() > text.size() - from) continue;
      if (budget) {
        if (*budget < written.size()) return nullptr;
        *budget -= written.size();
      }
      if (text.compare(from, written.size(), written) == 0) return &held_[index];
    }
    return nullptr;
  }

  // Whole secrets as each is shown, and the rest as a piece. Comparing costs at most twice the
  // stretch's length; past that, the rest is shown as a piece.
  void show(std::string_view stretch, std::string& masked) const {
    size_t budget = 2 * stretch.size();
    for (size_t from = 0; from < stretch.size();) {
      const Held* whole = find_whole(stretch, from, &budget);
      if (!whole) {
        masked += piece_;
        return;
      }
      masked += whole->shown;
      from += whole->written->size();
    }
  }

  const std::string piece_;
  std::vector<Held> held_;
  WindowSet windows_;
  std::array<bool, 256> first_bytes_{};
  std::unordered_map<uint64_t, std::vector<size_t>> starts_;
};

size_t end_of_finished_tokens(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && is_token_character(text[end - 1])) --end;
  size_t scheme = end;
  while (scheme > 0 && (text[scheme - 1] == ' ' || text[scheme - 1] == '\t')) --scheme;
  constexpr std::string_view kScheme = "bearer";
  if (scheme >= kScheme.size() &&
      to_ascii_lower(text.substr(scheme - kScheme.size(), kScheme.size())) == kScheme) {
    return scheme - kScheme.size();
  }
  return end;
}

std::string mask_secret(std::string_view prefix, std::string_view key) {
  key = trim(key);
  if (key.size() <= 6) return fmt::format("{}...", prefix);
  // Four characters of valid UTF-8 lie within its last 16 bytes: the rest need not be counted.
  const std::string_view tail = key.substr(key.size() - std::min<size_t>(key.size(), 16));
  return fmt::format("{}...{}", prefix, last_characters(tail, 4));
}

SecretFilter::SecretFilter(std::string prefix)
    : prefix_(std::move(prefix)),
      plain_(std::make_unique<Spelling>(prefix_ + "...")),
      json_(std::make_unique<Spelling>(json_string_body(prefix_ + "..."))) {}

SecretFilter::~SecretFilter() = default;

void SecretFilter::hold(std::string_view secret) {
  secret = trim(secret);
  if (secret.size() < kShortestSecret) return;
  {
    std::shared_lock lock(mutex_);
    if (plain_->contains(secret)) return;
  }
  const auto written = std::make_shared<const std::string>(secret);
  std::string shown = mask_secret(prefix_, secret);
  std::string escaped = json_string_body(secret);
  std::string escaped_shown = json_string_body(shown);
  std::unique_lock lock(mutex_);
  if (plain_->contains(secret)) return;
  plain_->add(written, std::move(shown));
  json_->add(escaped == secret ? written : std::make_shared<const std::string>(std::move(escaped)),
             std::move(escaped_shown));
}

std::string SecretFilter::mask(std::string_view text) const {
  std::string masked;
  {
    std::shared_lock lock(mutex_);
    masked = plain_->mask(text, false);
  }
  return mask_bearer_tokens(prefix_, std::move(masked));
}

bool SecretFilter::contains_held_secret(std::string_view text) const {
  std::shared_lock lock(mutex_);
  return plain_->appears_in(text) || json_->appears_in(text);
}

std::string SecretFilter::mask_json(std::string_view json) const {
  std::string masked;
  {
    std::shared_lock lock(mutex_);
    masked = json_->mask(json, true);
  }
  return mask_bearer_tokens(prefix_, std::move(masked));
}

}  // namespace orvana
