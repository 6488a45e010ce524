#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

// The block between "---" lines that opens a SKILL.md. It is read as a small subset of YAML, and
// whatever two readers could disagree about is refused.

namespace orvana {

struct Frontmatter {
  // Fit to be a directory's name on any system.
  std::string name;
  std::string description;
};

Result<Frontmatter> frontmatter(std::string_view text);

// The name that a careless reader would find, held to no rule.
std::optional<std::string> extract_frontmatter_name_lenient(std::string_view text);

// The lines of a SKILL.md, without leading byte order marks and without "\n" or "\r\n". A final
// line break starts no further line. They point into the text.
std::vector<std::string_view> skill_text_lines(std::string_view text);

}  // namespace orvana
