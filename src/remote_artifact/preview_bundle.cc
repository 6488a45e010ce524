/*
 * Builds the preview of a changed page: the page itself, then the files around it whose paths
 * occur in its text. The work has two phases, first finding the named entries level by level, then
 * reading and adding them, so the page's bytes stay put while they are searched. An error means
 * that the page was refused, an empty result that there is nothing to publish or that a stop was
 * requested. Assets that are refused do not fail the bundle; their reasons gather in `left_out`
 * for the reply.
 */
#include "remote_artifact/preview_bundle.h"

#include <algorithm>

#include "base/substring_search.h"
#include "base/text.h"
#include "remote_artifact/file_kinds.h"
#include "remote_artifact/left_out.h"

namespace orvana {
namespace {

constexpr size_t kMaxTitleCharacters = 60;

std::optional<std::string> title_of(std::string_view page) {
  constexpr std::string_view kOpening = "<title>";
  // The cut to whole characters further down needs valid UTF-8, so a page with invalid bytes gets
  // no title and goes by its file name.
  if (find_invalid_utf8(page)) return std::nullopt;
  const std::string lower = to_ascii_lower(page);
  const size_t opening = lower.find(kOpening);
  const size_t closing = lower.find("</title>", opening);
  if (closing == std::string::npos) return std::nullopt;

  const std::string_view title = trim(page.substr(0, closing).substr(opening + kOpening.size()));
  if (title.empty()) return std::nullopt;
  return std::string(first_characters(title, kMaxTitleCharacters));
}

// Adds to a bundle that holds its page alone the files whose paths stand anywhere in that page. The
// page is searched once for all the names of a level at a time, and a directory that the page does
// not name is not listed.
class AssetCollector {
 public:
  AssetCollector(const CodexContext& context, PublishableBundle& bundle)
      : context_(context),
        bundle_(bundle),
        root_(bundle.entry_path.parent_path()),
        room_(kMaxBundleBytes - bundle.files.front().bytes.size()) {}

  // False when stopped.
  bool collect_referenced_assets(std::stop_token stop) {
    // This reference, and the view made from it, hold only while `bundle_.files` does not grow.
    // `add_named` therefore runs after the last search.
    const std::string& bytes = bundle_.files.front().bytes;
    // A repaired copy is made only for a page with invalid bytes, and has to outlive `page`, which
    // may point into it.
    const std::string valid = find_invalid_utf8(bytes) ? to_valid_utf8(bytes) : "";
    const std::string_view page = valid.empty() ? std::string_view(bytes) : valid;
    std::vector<Entry> top = list("");
    // The pointers lead to vectors inside the tree under `top`. They stay valid because a list is
    // not resized once it has been filled.
    std::vector<std::vector<Entry>*> level = {&top};
    for (int depth = 0; depth < kSearchedLevels && !level.empty(); ++depth) {
      std::vector<Entry*> entries;
      std::vector<std::string> paths;
      for (std::vector<Entry>* listed : level) {
        for (Entry& entry : *listed) {
          entries.push_back(&entry);
          paths.push_back(entry.path);
        }
      }
      const auto found = find_substrings(page, paths, stop);
      if (!found) return false;
      level.clear();
      for (size_t i = 0; i < entries.size(); ++i) {
        Entry& entry = *entries[i];
        entry.is_named = (*found)[i];
        // For `img/a/b.png` the page is searched for `img`, then `img/a`, then the file itself. A
        // directory found on the third level is not listed, as no search would follow.
        if (entry.is_named && entry.is_directory && depth + 1 < kSearchedLevels) {
          entry.children = list(entry.path + '/');
          level.push_back(&entry.children);
          if (stop.stop_requested()) return false;
        }
      }
    }
    // Files are added in the order of the sorted tree and not in that of the levels, so the limits
    // on count and size apply in that order.
    add_named(top);
    return true;
  }

 private:
  struct Entry {
    std::string path;
    bool is_directory;
    bool is_named = false;
    std::vector<Entry> children;
  };

  // `prefix` is the directory's path in the bundle with a final "/", or empty for the root. In the
  // order of their names, the directories and the files that could be assets, links left out.
  std::vector<Entry> list(const std::string& prefix) const {
    std::vector<Entry> entries;
    auto directory = context_.files.open_directory(root_ / prefix);
    if (!directory) return entries;
    // An error while reading the directory ends the listing as its end would, and the entries read
    // so far are kept.
    while (const auto entry = directory->next().value_or(std::nullopt)) {
      using enum FileStatus::Kind;
      std::string path = prefix + entry->name;
      // `entry` is a bare file name, so this leaves out the page itself but not a file of the same
      // name in a subdirectory.
      if (is_skipped_name(entry->name) || path == bundle_.entry) continue;
      if (entry->kind == kDirectory || (entry->kind == kFile && is_preview_asset(path))) {
        entries.push_back({.path = std::move(path), .is_directory = entry->kind == kDirectory});
      }
    }
    std::ranges::sort(entries, {}, &Entry::path);
    return entries;
  }

  void add_named(const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
      // The page counts towards the limit. The check is repeated in each nested call, so a full
      // bundle ends the whole descent.
      if (bundle_.files.size() == kMaxBundleFiles) return;
      if (!entry.is_named) continue;
      if (entry.is_directory) {
        add_named(entry.children);
      } else {
        add(entry.path);
      }
    }
  }

  void add(const std::string& path) {
    const auto file = WorkspaceFile::admit(context_, root_, root_ / path);
    if (!file) return bundle_.left_out.push_back(fmt::format("{}：{}", path, file.error()));
    // One byte beyond the room shows that a file is too large without reading it whole. With no
    // room left, one byte is still asked for, which tells an empty file from one that does not
    // fit.
    auto bytes = context_.files.read_prefix(file->path(), room_ + 1, Links::kKeep);
    if (!bytes || bytes->empty()) return;
    if (bytes->size() > room_) {
      return bundle_.left_out.push_back(fmt::format("{}：超出预览总大小 8MB", path));
    }
    // The check runs on the very bytes that go into the bundle, not on a second reading of the
    // file.
    if (const auto refused = refuse_key_holding_bytes(context_, file->path(), *bytes); !refused) {
      return bundle_.left_out.push_back(fmt::format("{}：{}", path, refused.error()));
    }
    // Only files that are added use up room, so after one that is too large a smaller one can
    // still get in.
    room_ -= bytes->size();
    bundle_.files.push_back({path, *std::move(bytes)});
  }

  const CodexContext& context_;
  PublishableBundle& bundle_;
  const Path root_;
  size_t room_;
};

bool is_index_page(const Path& path) {
  return equals_ignoring_ascii_case(path.filename().native(), "index.html");
}

}  // namespace

Result<std::optional<PublishableBundle>> collect_bundle_from_entry(const CodexContext& context,
                                                                   const WorkspaceFile& entry,
                                                                   std::stop_token stop) {
  const std::string name = path_text(entry.path().filename());
  if (!is_previewable_entry(entry.path())) return std::nullopt;
  auto page = context.files.read_prefix(entry.path(), kMaxBundleBytes + 1, Links::kKeep).ok();
  if (!page || page->empty()) return std::nullopt;
  // A page that is too large is an error with a message for the user, while one that is empty,
  // unreadable or of another kind just gives no preview.
  if (page->size() > kMaxBundleBytes) return fail("页面 {} 超过 8MB，未发布手机预览。", name);
  TRY(refuse_key_holding_bytes(context, entry.path(), *page));
  if (stop.stop_requested()) return std::nullopt;

  PublishableBundle bundle{
      .title = title_of(*page).value_or(name), .entry = name, .entry_path = entry.path()};
  bundle.files.push_back({name, *std::move(page)});
  // An SVG or Markdown entry is published alone; only HTML has its text searched for assets.
  if (is_html_page(entry.path()) &&
      !AssetCollector(context, bundle).collect_referenced_assets(std::move(stop))) {
    return std::nullopt;
  }
  return bundle;
}

Result<std::optional<PublishableBundle>> pick_best_preview_bundle(
    const CodexContext& context, std::span<const WorkspaceFile> changed, std::stop_token stop) {
  for (const auto is_wanted : {is_index_page, is_html_page, is_previewable_entry}) {
    const auto found = std::ranges::find_if(changed, is_wanted, &WorkspaceFile::path);
    // The first match of the best kind decides. Its error or empty result is returned as it is,
    // without trying the next page.
    if (found != changed.end()) return collect_bundle_from_entry(context, *found, std::move(stop));
  }
  return std::nullopt;
}

std::string describe_left_out(const PublishableBundle& bundle) {
  // Empty when nothing was left out, so the result can be appended to a reply in either case.
  if (bundle.left_out.empty()) return "";
  return "\n\n" + list_left_out("以下文件未随预览发布：", bundle.left_out);
}

}  // namespace orvana
