#pragma once

#include <span>
#include <string>
#include <string_view>

// What a reply tells the phone of the files that it does not carry, which may be many.

namespace orvana {

// The heading, then a line for each of the first ten, then how many more there were.
std::string list_left_out(std::string_view heading, std::span<const std::string> lines);

}  // namespace orvana
