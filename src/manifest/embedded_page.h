#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// What scripts/embed_page.js compiles into the program.

namespace orvana {

struct EmbeddedFile {
  // The path from the page's root, beginning with "/".
  std::string_view key;
  // One Brotli stream.
  std::span<const uint8_t> stored;
  size_t size;
  // The policy's source for the file's inline script, if it has one.
  std::string_view inline_script_hash;
};

extern const std::span<const EmbeddedFile> kEmbeddedFiles;
// The policy's source for the page's script file.
extern const std::string_view kPageScriptHash;

// Rows of 8-bit RGBA, from the top.
inline constexpr int kIconSize = 32;
extern const std::span<const uint8_t> kIconPixels;

// The font families of the style sheet's lists for text and for code, generic ones included.
extern const std::span<const std::string_view> kPageSansFamilies;
extern const std::span<const std::string_view> kPageMonoFamilies;

}  // namespace orvana
