#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "codex_config/context.h"

// The Codex app's interface language: `localeOverride` in the `desktop` table of config.toml.

namespace orvana {

// Sets the trimmed locale, or removes the key for an absent or blank one. The home's state record
// follows the change, and a home without a record gets its official snapshot first.
Result<> ensure_desktop_locale_override(CodexContext& context, CustomHome custom,
                                        std::optional<std::string_view> locale);

// Trimmed. Whatever cannot be read counts as none.
std::optional<std::string> read_desktop_locale_override(const CodexContext& context,
                                                        CustomHome custom);

}  // namespace orvana
