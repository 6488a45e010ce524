#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/file_system.h"
#include "base/temporary_directory.h"

// What the fuzz targets share. Each target is one file that hands libFuzzer's bytes to a real
// reader of outside input, and checks what that reader promises besides not crashing.

namespace orvana {

inline std::string_view text_of(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Aborts, which libFuzzer reports with the input, when a promise is broken.
inline void expect(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

// Split at "\n", as a reader of a stream of lines sees it; the last line needs no line break.
inline std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t end = 0; (end = text.find('\n')) != text.npos; text.remove_prefix(end + 1)) {
    lines.push_back(text.substr(0, end));
  }
  if (!text.empty()) lines.push_back(text);
  return lines;
}

// Pieces that each follow their length in two bytes, high byte first. What remains after the last
// whole piece is one more.
inline std::vector<std::string_view> pieces_of(std::string_view bytes) {
  std::vector<std::string_view> pieces;
  while (bytes.size() >= 2) {
    const size_t size = static_cast<uint8_t>(bytes[0]) << 8 | static_cast<uint8_t>(bytes[1]);
    bytes.remove_prefix(2);
    pieces.push_back(bytes.substr(0, size));
    bytes.remove_prefix(pieces.back().size());
  }
  if (!bytes.empty()) pieces.push_back(bytes);
  return pieces;
}

// A new empty directory for one input, removed with all that it holds when the object goes.
inline TemporaryDirectory scratch_directory(FileSystem& files) {
  auto directory =
      TemporaryDirectory::create(files, std::filesystem::temp_directory_path(), "orvana-fuzz-");
  expect(directory.has_value(), "a scratch directory can be made");
  return std::move(directory).take();
}

}  // namespace orvana
