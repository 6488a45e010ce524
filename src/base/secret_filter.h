#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

// The one filter that every text passes on its way out of the program: a chat reply, card or
// progress line, a log line, an event, and a command's answer to the page. Peers may quote a key in
// any error, whole or only in part, so the filter masks what it has been told, whoever quoted it
// and wherever. A cut to a length before the filter goes through `cut_point` (base/text.h), so that
// no piece of a secret is left that is too short to be known again.

namespace orvana {

// What is shown in place of a key: the prefix, "..." and the key's last four characters, unless
// the key is so short that they would give it away.
std::string mask_secret(std::string_view prefix, std::string_view key);

// How much of a text that is to go on in its next piece can be masked already: all but the run of
// token characters at its end, and a "Bearer" before that run, which the next piece may complete.
size_t end_of_finished_tokens(std::string_view text);

// The secrets that the program has held, each masked wherever it appears, and so is every piece of
// one that is at least 8 bytes long, and the token of every "Bearer …". A whole secret is shown as
// `mask_secret` shows it, a piece as the prefix and "..." alone. The work of masking grows with the
// text's length, not with the secrets' lengths. The application owns one, and any thread may use
// it.
class SecretFilter {
 public:
  explicit SecretFilter(std::string prefix);
  ~SecretFilter();

  // From now on, for the rest of the run. A value so short that ordinary text could hold it is no
  // secret, and is not masked.
  void hold(std::string_view secret);

  std::string mask(std::string_view text) const;
  // The same for JSON text, in which a secret may also stand with escapes. A mask never splits an
  // escape, so the JSON stays whole.
  std::string mask_json(std::string_view json) const;
  // Whether the text holds one of the secrets whole, as it is or as a JSON string writes it, for
  // what is refused rather than masked.
  bool contains_held_secret(std::string_view text) const;

  // One way of writing the secrets: as they are, or inside a JSON string.
  class Spelling;

 private:
  const std::string prefix_;
  mutable std::shared_mutex mutex_;
  const std::unique_ptr<Spelling> plain_;
  const std::unique_ptr<Spelling> json_;
};

}  // namespace orvana
