#include "remote_artifact/preview_bundle.h"

#include <algorithm>

#include "base/text.h"
#include "remote_artifact/file_kinds.h"

namespace orvana {
namespace {

constexpr size_t kMaxTitleCharacters = 60;

// Nothing when the file is empty, unreadable or larger than `limit`.
std::optional<std::string> read_within(FileSystem& files, const WorkspaceFile& file, size_t limit) {
  auto bytes = files.read_prefix(file.path(), limit + 1).ok();
  if (!bytes || bytes->empty() || bytes->size() > limit) return std::nullopt;
  return bytes;
}

std::optional<std::string> title_of(std::string_view page) {
  constexpr std::string_view kOpening = "<title>";
  if (find_invalid_utf8(page)) return std::nullopt;
  const std::string lower = to_ascii_lower(page);
  const size_t opening = lower.find(kOpening);
  const size_t closing = lower.find("</title>", opening);
  if (closing == std::string::npos) return std::nullopt;

  const std::string_view title = trim(page.substr(0, closing).substr(opening + kOpening.size()));
  if (title.empty()) return std::nullopt;
  return std::string(first_characters(title, kMaxTitleCharacters));
}

// Adds to a bundle that holds its page alone the files whose paths stand anywhere in that page.
class AssetCollector {
 public:
  AssetCollector(const CodexContext& context, PublishableBundle& bundle)
      : context_(context),
        bundle_(bundle),
        root_(bundle.entry_path.parent_path()),
        page_(to_valid_utf8(bundle.files.front().bytes)),
        room_(kMaxBundleBytes - bundle.files.front().bytes.size()) {}

  // `prefix` is the directory's path in the bundle with a final "/", or empty for the root.
  void collect_referenced_assets(const std::string& prefix, int depth) {
    if (depth == kSearchedLevels) return;
    auto names = context_.files.list(root_ / prefix);
    if (!names) return;
    std::ranges::sort(*names);

    for (const std::string& name : *names) {
      if (bundle_.files.size() == kMaxBundleFiles) return;
      const std::string path = prefix + name;
      // A page that does not name a directory names nothing in it either.
      if (is_skipped_name(name) || path == bundle_.entry || !page_.contains(path)) continue;
      const auto status = context_.files.status(root_ / path, Links::kKeep);
      if (!status) continue;
      if (status->kind == FileStatus::Kind::kDirectory) {
        collect_referenced_assets(path + '/', depth + 1);
      } else if (status->kind == FileStatus::Kind::kFile && status->size <= room_) {
        add(path);
      }
    }
  }

 private:
  void add(const std::string& path) {
    if (!is_preview_asset(path)) return;
    const auto file = WorkspaceFile::admit(context_, root_, root_ / path);
    if (!file) return;
    auto bytes = read_within(context_.files, *file, room_);
    if (!bytes) return;
    room_ -= bytes->size();
    bundle_.files.push_back({path, *std::move(bytes)});
  }

  const CodexContext& context_;
  PublishableBundle& bundle_;
  const Path root_;
  const std::string page_;
  size_t room_;
};

bool is_index_page(const Path& path) {
  return equals_ignoring_ascii_case(path.filename().native(), "index.html");
}

}  // namespace

std::optional<PublishableBundle> collect_bundle_from_entry(const CodexContext& context,
                                                           const WorkspaceFile& entry) {
  if (!is_previewable_entry(entry.path())) return std::nullopt;
  auto page = read_within(context.files, entry, kMaxBundleBytes);
  if (!page) return std::nullopt;

  const std::string name = path_text(entry.path().filename());
  PublishableBundle bundle{
      .title = title_of(*page).value_or(name), .entry = name, .entry_path = entry.path()};
  bundle.files.push_back({name, *std::move(page)});
  if (is_html_page(entry.path())) AssetCollector(context, bundle).collect_referenced_assets("", 0);
  return bundle;
}

std::optional<PublishableBundle> pick_best_preview_bundle(const CodexContext& context,
                                                          std::span<const WorkspaceFile> changed) {
  for (const auto is_wanted : {is_index_page, is_html_page, is_previewable_entry}) {
    const auto found = std::ranges::find_if(changed, is_wanted, &WorkspaceFile::path);
    if (found != changed.end()) return collect_bundle_from_entry(context, *found);
  }
  return std::nullopt;
}

}  // namespace orvana
