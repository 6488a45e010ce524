/*
 * Stateless helpers that read members of a platform's answer, build its addresses and page its
 * search results.
 */
#include "skill_market/hosted_source.h"

#include <utility>

#include "base/text.h"

namespace orvana {

std::optional<std::string> first_text(const Json& value,
                                      std::initializer_list<std::string_view> keys) {
  for (const std::string_view key : keys) {
    if (auto text = text_member(value, {key})) return text;
  }
  return std::nullopt;
}

std::string refusal_reason(const Json& answer, std::string_view key) {
  return text_member(answer, {key}).value_or("接口结构变化或内容需要权限");
}

bool is_identity_component(std::string_view text, std::string_view punctuation) {
  // The dots are refused by name because `punctuation` may allow them, and as path segments they
  // would change the address.
  return is_ascii_word(text, punctuation) && text.size() <= 200 && text != "." && text != "..";
}

Url platform_url(std::string_view origin, std::initializer_list<std::string_view> segments) {
  // `origin` must parse, since the result is dereferenced unchecked.
  Url url = *Url::parse(origin);
  url.set_path(fmt::format("{}/{}", trim_trailing(url.path(), '/'), fmt::join(segments, "/")));
  return url;
}

SearchPage make_search_page(SkillSource source, std::vector<MarketSkill> items, uint32_t page,
                            std::optional<uint64_t> total) {
  // Must be computed before `items` is moved. With a total of 48, page 2 is the last; without a
  // total, a full page of 24 counts as having a successor, even if that turns out empty.
  const bool has_more =
      total ? uint64_t{page} * kSearchPageSize < *total : items.size() == kSearchPageSize;
  return {.source = source,
          .items = std::move(items),
          .page = page,
          .has_more = has_more,
          .total = total};
}

}  // namespace orvana
