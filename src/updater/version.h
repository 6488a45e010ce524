#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvana {

// A semantic version, ordered by precedence: build metadata does not count.
class Version {
 public:
  // A leading "v" is allowed.
  static std::optional<Version> parse(std::string_view text);

  // Without that "v".
  const std::string& text() const { return text_; }

  std::weak_ordering operator<=>(const Version& other) const;

 private:
  Version() = default;

  std::string text_;
  std::vector<std::string> numbers_;
  std::vector<std::string> pre_release_;
};

}  // namespace orvana
