#pragma once

#include <optional>
#include <string>
#include <vector>

#include "codex_config/context.h"

namespace orvana {

struct PublishableFile {
  // Relative to the entry page's directory.
  std::string path;
  std::string bytes;
};

// A page and the files that it needs. The entry is the first of them.
struct PublishableBundle {
  std::string title;
  std::string entry;
  std::vector<PublishableFile> files;
  Path entry_path;
};

// The entry, which has passed the workspace's guard, with those files around it that its text
// names and that pass too: at most 30 files and 8 MiB. Nothing when it is no page, or too large.
std::optional<PublishableBundle> collect_bundle_from_entry(const CodexContext& context,
                                                           const Path& entry);

// Of the first index.html, else the first other page, else the first drawing or Markdown text.
std::optional<PublishableBundle> pick_best_preview_bundle(const CodexContext& context,
                                                          const std::vector<Path>& changed_files);

}  // namespace orvana
