/*
 * Guesses a model's family from its id by testing each piece between slashes, in lower case,
 * against known beginnings.
 */
#include "model_capabilities/vendor.h"

#include <optional>
#include <utility>

#include "base/text.h"

namespace orvana {
namespace {

// Prefixes must be in lower case, because the id is lowered before it is compared.
constexpr std::pair<std::string_view, std::string_view> kFamilyOfPrefix[] = {
    {"claude", "claude"},   {"anthropic", "claude"}, {"gemini", "gemini"}, {"google", "gemini"},
    {"grok", "grok"},       {"xai", "grok"},         {"kimi", "kimi"},     {"moonshot", "kimi"},
    {"k2.", "kimi"},        {"k2-", "kimi"},         {"k3.", "kimi"},      {"k3-", "kimi"},
    {"glm", "glm"},         {"zhipu", "glm"},        {"智谱", "glm"},      {"deepseek", "deepseek"},
    {"minimax", "minimax"}, {"abab", "minimax"},     {"gpt", "gpt_codex"}, {"codex", "gpt_codex"},
};

std::optional<std::string_view> family_of(std::string_view piece) {
  for (const auto& [prefix, family] : kFamilyOfPrefix) {
    if (piece.starts_with(prefix)) return family;
  }
  // The bare names need a test of their own: a prefix "k2" in the table would also catch "k20".
  if (piece == "k2" || piece == "k3") return "kimi";
  // "o3-mini" matches, "olive" does not. The size is tested before the second character is read.
  if (piece.size() >= 2 && piece[0] == 'o' && is_ascii_digit(piece[1])) return "gpt_codex";
  return std::nullopt;
}

}  // namespace

std::string_view classify_vendor(std::string_view model_id) {
  const std::string lowered = to_ascii_lower(model_id);
  for (const std::string_view piece : split(lowered, '/')) {
    // For "host/glm-4", "host" names no family and "glm-4" gives "glm". The returned view points
    // to a literal, so it outlives `lowered`.
    if (const auto family = family_of(piece)) return *family;
  }
  return "unknown";
}

}  // namespace orvana
