#pragma once

#include <string>
#include <string_view>

#include "base/file_system.h"

// What a file is taken for, by its name alone. Extensions match in any ASCII case.

namespace orvana {

// In lower case and without its dot; empty when there is none.
std::string extension_of(const Path& path);

bool is_image_extension(const Path& path);
bool is_html_page(const Path& path);
// HTML, SVG or Markdown.
bool is_previewable_entry(const Path& path);
// Whether it may go into a preview beside the page that names it.
bool is_preview_asset(const Path& path);

// How many directory levels a search reads, the one where it starts included.
inline constexpr int kSearchedLevels = 3;

// Hidden entries and those of build tools, which no search of a workspace looks at.
bool is_skipped_name(std::string_view name);

}  // namespace orvana
