#pragma once

#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>

// The one filter that every text passes on its way out of the program: a chat reply, card or
// progress line, a log line, an event, and a command's answer to the page. Peers may quote a key in
// any error, so the filter masks what it has been told, whoever quoted it and wherever. It runs
// before any cut to a length, so that no piece of a secret survives a cut.

namespace orvana {

// What is shown in place of a key: the prefix, "..." and the key's last four characters, unless
// the key is so short that they would give it away.
std::string mask_secret(std::string_view prefix, std::string_view key);

// The first `count` characters of a text that must be cut before it can reach the filter. A cut
// that would fall inside a run of the characters that keys and tokens are made of drops the whole
// run, so that no piece of a secret is left that the filter could no longer recognise.
std::string_view cut_between_tokens(std::string_view text, size_t count);

// How much of a text that is to go on in its next piece can be masked already: all but the run of
// token characters at its end, and a "Bearer" before that run, which the next piece may complete.
size_t end_of_finished_tokens(std::string_view text);

// The secrets that the program has held, each masked as `mask_secret` does wherever it appears,
// and the token of every "Bearer …". The application owns one, and any thread may use it.
class SecretFilter {
 public:
  explicit SecretFilter(std::string prefix) : prefix_(std::move(prefix)) {}

  // From now on, for the rest of the run. A value so short that ordinary text could hold it is no
  // secret, and is not masked.
  void hold(std::string_view secret);

  std::string mask(std::string_view text) const;
  // Whether the text holds one of the secrets whole, for what is refused rather than masked.
  bool contains_held_secret(std::string_view text) const;
  // The same for JSON text, in which a secret may also stand with escapes.
  std::string mask_json(std::string_view json) const;

 private:
  const std::string prefix_;
  mutable std::shared_mutex mutex_;
  // Longest first, so that a secret that holds another is masked whole.
  std::set<std::string, bool (*)(const std::string&, const std::string&)> secrets_{
      [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
      }};
};

}  // namespace orvana
