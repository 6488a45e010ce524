#pragma once

#include <optional>
#include <span>
#include <stop_token>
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
  // For the phone, one line for each file that the page names and that was left out, with why.
  std::vector<std::string> left_out;
};

// The page, and of the files beside and below an HTML page those that it names and the guard
// admits: at most 30 files and 8 MiB in all. Nothing when the page is not HTML, SVG or Markdown, or
// is empty or unreadable, or when stopped; a refusal for the phone when it is too large or holds a
// key. The page is read once, and its bytes are what is published.
Result<std::optional<PublishableBundle>> collect_bundle_from_entry(const CodexContext& context,
                                                                   const WorkspaceFile& entry,
                                                                   std::stop_token stop);

// The bundle of the first "index.html" among the files, else of the first HTML page, else of the
// first other page. When that one yields none, no other is tried.
Result<std::optional<PublishableBundle>> pick_best_preview_bundle(
    const CodexContext& context, std::span<const WorkspaceFile> changed, std::stop_token stop);

// For the end of a reply: the files that the bundle left out, with why, or nothing when none was.
std::string describe_left_out(const PublishableBundle& bundle);

}  // namespace orvana
