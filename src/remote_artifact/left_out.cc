/*
 * Builds a notice that stays short however many lines come in: of 13 lines it shows ten and counts
 * the other 3.
 */
#include "remote_artifact/left_out.h"

#include <fmt/format.h>

namespace orvana {

std::string list_left_out(std::string_view heading, std::span<const std::string> lines) {
  constexpr size_t kMostLines = 10;
  std::string notice(heading);
  for (const std::string& line : lines.first(std::min(lines.size(), kMostLines))) {
    notice += fmt::format("\n- {}", line);
  }
  if (lines.size() > kMostLines) notice += fmt::format("\n…另有 {} 个", lines.size() - kMostLines);
  return notice;
}

}  // namespace orvana
