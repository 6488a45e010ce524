#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "remote_artifact/workspace_paths.h"

namespace orvana {

// What one preview may hold, its page included.
constexpr size_t kMaxBundleFiles = 30;
constexpr size_t kMaxBundleBytes = 8 * 1024 * 1024;

struct PublishableFile {
  // Relative to the entry page's directory, with "/" between its parts.
  std::string path;
  std::string bytes;
};

// One preview.
struct PublishableBundle {
  std::string title;
  // The `path` of the first file, which is the page that the link opens.
  std::string entry;
  std::vector<PublishableFile> files;
  // Where that page is on the disk.
  Path entry_path;
};

// The page, and of the files beside and below an HTML page those that it names and the guard
// admits: at most 30 files and 8 MiB in all. Nothing when the page is not HTML, SVG or Markdown,
// or is empty, too large or unreadable.
std::optional<PublishableBundle> collect_bundle_from_entry(const CodexContext& context,
                                                           const WorkspaceFile& entry);

// The bundle of the first "index.html" among the files, else of the first HTML page, else of the
// first other page. When that one yields none, no other is tried.
std::optional<PublishableBundle> pick_best_preview_bundle(const CodexContext& context,
                                                          std::span<const WorkspaceFile> changed);

}  // namespace orvana
