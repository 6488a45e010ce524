/*
 * Sorts files into kinds by comparing their lowered extension, or their whole name, with fixed
 * lists. The kinds build on each other: each HTML page is a previewable entry, and each such entry
 * is also an asset.
 */
#include "remote_artifact/file_kinds.h"

#include "base/text.h"

namespace orvana {

std::string extension_of(const Path& path) {
  const std::string dotted = path.extension();
  // `Photo.PNG` gives `png`. A name that ends in a dot has the extension `.`, which becomes empty
  // here.
  return dotted.empty() ? "" : to_ascii_lower(dotted.substr(1));
}

bool is_image_extension(const Path& path) {
  return is_one_of(extension_of(path), {"png", "jpg", "jpeg", "gif", "webp"});
}

bool is_html_page(const Path& path) {
  return is_one_of(extension_of(path), {"html", "htm"});
}

bool is_previewable_entry(const Path& path) {
  return is_html_page(path) || is_one_of(extension_of(path), {"svg", "md"});
}

bool is_preview_asset(const Path& path) {
  return is_previewable_entry(path) || is_image_extension(path) ||
         is_one_of(extension_of(path),
                   {"js", "mjs", "css", "json", "txt", "ico", "mp3", "wav", "ogg", "woff2"});
}

bool is_skipped_name(std::string_view name) {
  return name.starts_with('.') ||
         is_one_of(name, {"venv", "target", "node_modules", "__pycache__"});
}

}  // namespace orvana
