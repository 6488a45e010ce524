#include "codex_app/bundle.h"

#include <plist/plist.h>

#include "base/handle.h"
#include "base/text.h"
#include "codex_app/plist_limits.h"

namespace orvana {
namespace {

constexpr size_t kMaxListBytes = 256 << 10;

std::optional<std::string> text_entry(plist_t list, const char* key) {
  const plist_t entry = plist_dict_get_item(list, key);
  if (!entry || plist_get_node_type(entry) != PLIST_STRING) return std::nullopt;
  const char* text = plist_get_string_ptr(entry, nullptr);
  return trimmed_or_none(to_valid_utf8(text ? text : ""));
}

}  // namespace

BundleInfo read_bundle_info(FileSystem& files, const Path& bundle) {
  const auto bytes = files.read_prefix(bundle / "Contents/Info.plist", kMaxListBytes);
  if (!bytes || !is_within_plist_limits(*bytes)) return {};
  plist_t parsed = nullptr;
  plist_from_memory(bytes->data(), bytes->size(), &parsed);
  const Handle<void, plist_free> list(parsed);
  if (!list || plist_get_node_type(parsed) != PLIST_DICT) return {};

  BundleInfo info{.identifier = text_entry(parsed, "CFBundleIdentifier"),
                  .version = text_entry(parsed, "CFBundleShortVersionString"),
                  .build_version = text_entry(parsed, "CFBundleVersion"),
                  .executable = text_entry(parsed, "CFBundleExecutable")};
  if (info.executable && info.executable->contains('/')) info.executable.reset();
  return info;
}

}  // namespace orvana
