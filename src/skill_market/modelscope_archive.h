#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

// ModelScope builds a package from a repository. It names the commit in the archive's comment, and
// may send the envelope of a JSON answer after the archive's end.

namespace orvana {

inline constexpr size_t kMaxArchiveFooterBytes = 4096;

// Whether the bytes after an archive are that envelope.
bool valid_archive_footer(std::string_view bytes);

// The text in lower case, if it is the id of a commit.
std::optional<std::string> commit_revision(std::string_view text);

// The commit that the comment names, in lower case. It must be the expected one, if there is one.
Result<std::optional<std::string>> archive_revision(std::string_view comment,
                                                    const std::optional<std::string>& expected);

}  // namespace orvana
