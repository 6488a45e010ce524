/*
 * Turns one page of a workspace into a bundle that can be published with the files it refers to. A
 * page is picked from the changed files by kind, read whole, and placed first in the bundle; for
 * HTML, a recursive walk of its directory then adds assets. That walk looks names up in the first
 * file's bytes, so the page has to be in the bundle before it begins. One byte budget, `room`, is
 * shared by the page and the whole walk.
 */
#include "remote_artifact/bundle.h"

#include <algorithm>

#include "base/text.h"
#include "remote_artifact/changed_files.h"
#include "remote_artifact/workspace_paths.h"

namespace orvana {
namespace {

// Counts the entry page too, which leaves 29 places for assets.
constexpr size_t kMaxFiles = 30;
constexpr size_t kMaxBytes = 8 << 20;
constexpr size_t kTitleLength = 60;

bool is_index(const Path& path) {
  return equals_ignoring_ascii_case(path.filename().native(), "index.html");
}

bool is_html(const Path& path) {
  return is_one_of(lower_extension(path), "html htm");
}

bool is_previewable_entry(const Path& path) {
  return is_one_of(lower_extension(path), "html htm svg md");
}

bool is_asset(const Path& path) {
  return is_one_of(
      lower_extension(path),
      "js md htm css mjs svg png jpg gif ico txt mp3 wav ogg html json jpeg webp woff2");
}

// Nothing for an empty file, or one of more than `limit` bytes.
std::optional<std::string> read_within(FileSystem& files, const Path& path, size_t limit) {
  // Asking for one byte more than the limit tells a file that just fits from one that is too
  // large, without reading the rest of it.
  auto bytes = files.read_prefix(path, limit + 1).ok();
  if (!bytes || bytes->empty() || bytes->size() > limit) return std::nullopt;
  return bytes;
}

std::optional<std::string> find_title(std::string_view page) {
  constexpr std::string_view kOpening = "<title>";
  const std::string lower = to_ascii_lower(page);
  // Offsets found in the lowered copy are used on the original page, which keeps the title's own
  // case. In `<TITLE> Hi </TITLE>` the tag is at 0 and the end at 11, so the text from 7 to 11 is
  // trimmed to `Hi`. Without an opening tag the second search starts at `npos` and finds nothing.
  const size_t tag = lower.find(kOpening);
  const size_t end = lower.find("</title>", tag);
  if (end == lower.npos || find_invalid_utf8(page)) return std::nullopt;
  const std::string_view title = trim(page.substr(0, end).substr(tag + kOpening.size()));
  if (title.empty()) return std::nullopt;
  return std::string(first_characters(title, kTitleLength));
}

// `directory` is relative to the entry page's.
void collect_referenced_assets(const CodexContext& context, PublishableBundle& bundle,
                               const Path& directory, int depth, size_t& room) {
  if (depth == kWalkedLevels) return;
  const Path root = bundle.entry_path.parent_path();
  auto names = context.files.list(root / directory).value_or(std::vector<std::string>());
  // Sorted so that the limits cut off the same files whatever order the system lists them in.
  std::ranges::sort(names);
  for (const std::string& name : names) {
    if (bundle.files.size() == kMaxFiles) return;
    const Path relative = directory / name;
    // A directory that the page never names cannot hold a file that it names.
    if (is_skipped_name(name) || !bundle.files.front().bytes.contains(path_text(relative)))
      continue;
    const Path path = root / relative;
    const auto status = context.files.status(path, Links::kKeep);
    if (!status || path == bundle.entry_path) continue;
    if (status->kind == FileStatus::Kind::kDirectory) {
      collect_referenced_assets(context, bundle, relative, depth + 1, room);
    } else if (status->kind == FileStatus::Kind::kFile && is_asset(path) &&
               guard_workspace_file(context, root, path)) {
      // A file larger than the remaining room is passed over and the walk goes on, since a smaller
      // one may still fit.
      if (auto bytes = read_within(context.files, path, room)) {
        room -= bytes->size();
        bundle.files.push_back({path_text(relative), *std::move(bytes)});
      }
    }
  }
}

}  // namespace

std::optional<PublishableBundle> collect_bundle_from_entry(const CodexContext& context,
                                                           const Path& entry) {
  auto page =
      is_previewable_entry(entry) ? read_within(context.files, entry, kMaxBytes) : std::nullopt;
  if (!page) return std::nullopt;
  const std::string name = path_text(entry.filename());
  // Cannot wrap around, as `read_within` has refused a larger page. The size and the title are
  // taken before the page is moved into the bundle.
  size_t room = kMaxBytes - page->size();
  PublishableBundle bundle{
      .title = find_title(*page).value_or(name), .entry = name, .entry_path = entry};
  bundle.files.push_back({name, *std::move(page)});
  if (is_html(entry)) collect_referenced_assets(context, bundle, {}, 0, room);
  return bundle;
}

std::optional<PublishableBundle> pick_best_preview_bundle(const CodexContext& context,
                                                          const std::vector<Path>& changed_files) {
  // Kind goes before position: of `notes.md`, `a.html` and `index.html`, the last is chosen. If
  // the chosen page yields no bundle, no other candidate is tried.
  for (const auto is_wanted : {is_index, is_html, is_previewable_entry}) {
    const auto entry = std::ranges::find_if(changed_files, is_wanted);
    if (entry != changed_files.end()) return collect_bundle_from_entry(context, *entry);
  }
  return std::nullopt;
}

}  // namespace orvana
