/*
 * Searches the online skill sources and turns each one's failure into a page of its own.
 * search_market checks the arguments, then runs search_one for the chosen source, or for both
 * sources on two threads.
 */
#include "skill_market/search.h"

#include <future>
#include <utility>

#include "base/text.h"
#include "skill_market/modelscope_source.h"
#include "skill_market/skillhub_source.h"

namespace orvana {
namespace {

Result<SearchPage> search_source(const MarketClient& client, std::string_view query,
                                 SkillSource source, uint32_t page) {
  if (source == SkillSource::kSkillHub) return search_skillhub(client, query, page);
  if (source == SkillSource::kModelScope) return search_modelscope(client, query, page);
  return fail("本地 ZIP 不提供在线搜索");
}

// The time limit is set on a client made for this one search, so a source that stalls uses up none
// of the other's time. The same client then tells a timeout from other failures.
SearchPage search_one(const MarketClient& client, std::string_view query, SkillSource source,
                      uint32_t page) {
  const MarketClient limited = client.limited_to(client.timeouts().search);
  auto found = search_source(limited, query, source, page);
  if (found) return std::move(found).take();
  return {.source = source,
          .page = page,
          .error = limited.is_out_of_time() ? "该来源搜索超时，请稍后重试" : found.error()};
}

}  // namespace

Result<std::vector<SearchPage>> search_market(const MarketClient& client, std::string_view query,
                                              std::optional<SkillSource> source, uint32_t page) {
  // Counted before trimming, so spaces around the query count towards the 200.
  if (count_characters(query) > 200) return fail("搜索关键词请控制在 200 字以内");
  if (page < 1 || page > 10000) return fail("分页参数无效");

  const auto search = [&](SkillSource one) { return search_one(client, trim(query), one, page); };
  if (source) return std::vector{search(*source)};
  // Starts before SkillHub is searched on this thread; a deferred launch would run them one after
  // the other. The closure refers to this call's arguments, which last long enough because get()
  // waits for the thread.
  auto modelscope = std::async(std::launch::async, search, SkillSource::kModelScope);
  return std::vector{search(SkillSource::kSkillHub), modelscope.get()};
}

}  // namespace orvana
