#pragma once

#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvana {

// Which of the needles stand somewhere in the text, as plain substrings, found in one pass over it:
// the work grows with the text's length plus the needles' total length, never with their product.
// Nothing when `stop` was requested before the end. An empty needle stands everywhere.
std::optional<std::vector<bool>> find_substrings(std::string_view text,
                                                 std::span<const std::string> needles,
                                                 std::stop_token stop);

}  // namespace orvana
