/*
 * Judges what ModelScope adds to an archive: the bytes after its end and the commit in its
 * comment. Neither check repairs anything: a footer is accepted whole or not at all, and a comment
 * counts only if it is 40 hex digits throughout.
 */
#include "skill_market/modelscope_archive.h"

#include <algorithm>

#include "base/encoding.h"
#include "base/json.h"
#include "base/text.h"

namespace orvana {

bool valid_archive_footer(std::string_view bytes) {
  if (bytes.size() > kMaxArchiveFooterBytes) return false;
  const auto footer = parse_json(bytes);
  // The five are the members checked below, so an envelope with one more is refused.
  if (!footer || footer->size() != 5) return false;

  const Json* data = find_member(*footer, "Data");
  const std::string request_id = string_member(*footer, "RequestId").value_or("");
  return unsigned_member(*footer, "Code") == 200U && data && data->is_null() &&
         bool_member(*footer, "Success") == true &&
         string_member(*footer, "Message") == "success" && !request_id.empty() &&
         request_id.size() <= 128;
}

std::optional<std::string> commit_revision(std::string_view text) {
  const auto is_digit = [](char c) { return hex_digit_value(c).has_value(); };
  if (text.size() != 40 || !std::ranges::all_of(text, is_digit)) return std::nullopt;
  return to_ascii_lower(text);
}

Result<std::optional<std::string>> archive_revision(std::string_view comment,
                                                    const std::optional<std::string>& expected) {
  std::optional<std::string> revision = commit_revision(comment);
  // An empty optional differs from every string, so a comment without a commit fails here too if
  // one is expected.
  if (expected && revision != to_ascii_lower(*expected)) {
    return fail("魔搭 ZIP 的提交修订与请求不一致或缺失，已停止安装；原技能未改动");
  }
  return revision;
}

}  // namespace orvana
