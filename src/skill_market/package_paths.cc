/*
 * Decides whether the paths of a package can exist side by side, whatever a system makes of letter
 * case. `register_zip_path` checks the limits and each component, then enters the path and its
 * parents in one map keyed by lower case, where a clash shows as an earlier entry that differs.
 * The map carries over from call to call.
 */
#include "skill_market/package_paths.h"

#include <algorithm>

#include "base/text.h"

namespace orvana {
namespace {

constexpr size_t kMaxNameBytes = 255;
constexpr size_t kMaxPathBytes = 1024;
// A path may hold 63 slashes, so 64 components; the 64th slash is refused.
constexpr ptrdiff_t kMaxComponents = 64;
constexpr size_t kMaxPaths = 8192;

// Everything from the first dot on is ignored, so "nul.tar.gz" is reserved through its stem "NUL".
// "COM1" is reserved too, but not "COM10" or "common".
bool is_device_name(std::string_view name) {
  const std::string stem = to_upper(name.substr(0, name.find('.')));
  if (stem.starts_with("COM") || stem.starts_with("LPT")) {
    return is_one_of(stem.substr(3), {"1", "2", "3", "4", "5", "6", "7", "8", "9", "¹", "²", "³"});
  }
  return is_one_of(stem, {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"});
}

}  // namespace

Result<> portable_component(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes || name.ends_with('.') || name.ends_with(' ') ||
      name.find_first_of(R"("*/:<>?\|)") != name.npos || has_control_character(name) ||
      is_device_name(name)) {
    return fail("ZIP 含不安全或 Windows 保留的路径名称");
  }
  return {};
}

Result<> PathRegistry::register_zip_path(std::string_view path, Kind kind) {
  if (path.size() > kMaxPathBytes || std::ranges::count(path, '/') >= kMaxComponents) {
    return fail("ZIP 路径过长或层级过深");
  }
  for (const std::string_view name : split(path, '/')) TRY(portable_component(name));

  // Upwards, as far as the first path that is known: those above it were checked along with it.
  for (bool is_leaf = true; !path.empty(); path = parent_of(path), is_leaf = false) {
    const Entry entry = {std::string(path), is_leaf ? kind : Kind::kDirectory, is_leaf};
    // An existing entry is left as it was. After "Docs/a.md", the path "docs/b.md" is entered
    // itself, and then refused because "docs" is known as "Docs".
    const auto [position, is_new] = entries_.try_emplace(to_lower(path), entry);
    if (is_new) continue;

    Entry& known = position->second;
    if (known.spelling != path || known.kind != entry.kind || (is_leaf && known.is_listed)) {
      return fail("ZIP 包含重复、大小写冲突或文件/目录冲突路径");
    }
    // A directory known only as a parent may still be listed once; a second listing is refused.
    known.is_listed |= is_leaf;
    break;
  }
  // Implied parents count towards this limit as well.
  if (entries_.size() > kMaxPaths) return fail("ZIP 路径数量超过限制");
  return {};
}

// "a/b" gives "a", and "a" gives the empty path that ends the loop above. The result points into
// the argument.
std::string_view parent_of(std::string_view relative_path) {
  const size_t slash = relative_path.rfind('/');
  return relative_path.substr(0, slash == relative_path.npos ? 0 : slash);
}

}  // namespace orvana
