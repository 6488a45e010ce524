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
// that holds credentials. There is no way to get one past the guard. What it holds is checked only
// when it is sent, by `read_outgoing_file`.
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

// The bytes of a file that is about to leave the computer, read once and through no link, refused
// when there are more than `limit` of them (with `too_large` as the message), or when they hold a
// secret that the program holds or a key by its form. Whatever is sent must be these very bytes, so
// that no file put in the place of the one checked goes out instead.
Result<std::string> read_outgoing_file(const CodexContext& context, const Path& path, size_t limit,
                                       std::string_view too_large);
// The same check of bytes that are in memory already; `path` names them in the message.
Result<> refuse_key_holding_bytes(const CodexContext& context, const Path& path,
                                  std::string_view bytes);

// "~", "~/…" and "~\…" start at the user's home, and any other relative text at `base`.
Result<Path> expand_path(const CodexContext& context, const Path& base, std::string_view text);

// The canonical path of the directory that the text names, anywhere on the computer.
Result<std::string> resolve_directory_path(const CodexContext& context, const Path& current,
                                           std::string_view text);

// The file that the text names, if the guard admits it.
Result<WorkspaceFile> resolve_file_in_workspace(const CodexContext& context, const Path& workspace,
                                                std::string_view text);

}  // namespace orvana
