#pragma once

#include <string>
#include <string_view>

#include "codex_config/context.h"

// How what a phone user types becomes a path, and which files may leave the computer.

namespace orvana {

// The canonical form of a directory. It may lie anywhere; "~" is the user's home.
Result<std::string> resolve_directory_path(const CodexContext& context, const Path& current,
                                           std::string_view text);

// The canonical path of a regular file inside the working directory that is no known credential.
// Nothing is sent to a phone or published unless it has passed one of these two.
Result<Path> resolve_file_in_workspace(const CodexContext& context, const Path& workspace,
                                       std::string_view text);
Result<Path> guard_workspace_file(const CodexContext& context, const Path& workspace,
                                  const Path& file);

// Without its dot, in lower case.
std::string lower_extension(const Path& path);

}  // namespace orvana
