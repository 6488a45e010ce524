#pragma once

#include <string>
#include <string_view>

#include "base/file_system.h"
#include "base/result.h"
#include "codex_config/context.h"

// From what someone typed in a chat to a path on this computer, and the guard that decides which
// files may leave it. Every error is a finished reply.

namespace orvana {

// A file that may be sent or published: a regular one inside a working directory, and not of a kind
// that holds credentials. There is no way to get one past the guard.
class WorkspaceFile {
 public:
  // The guard, for a path that is taken literally. Links are judged by what they lead to.
  static Result<WorkspaceFile> admit(const CodexContext& context, const Path& workspace,
                                     const Path& path);

  // Canonical.
  const Path& path() const { return path_; }

 private:
  explicit WorkspaceFile(Path path) : path_(std::move(path)) {}

  Path path_;
};

// "~", "~/…" and "~\…" start at the user's home, and any other relative text at `base`.
Result<Path> expand_path(const CodexContext& context, const Path& base, std::string_view text);

// The canonical path of the directory that the text names, anywhere on the computer.
Result<std::string> resolve_directory_path(const CodexContext& context, const Path& current,
                                           std::string_view text);

// The file that the text names, if the guard admits it.
Result<WorkspaceFile> resolve_file_in_workspace(const CodexContext& context, const Path& workspace,
                                                std::string_view text);

}  // namespace orvana
