/*
 * Searches ModelScope and loads single skills from it. Both ways unwrap the answer with `payload`
 * and read the skill with `parse_skill`, so identities are checked alike. Loading makes a second
 * request for the latest commit, and its outcome decides the package's address, the recorded
 * parameters and the notice together. That second request may fail without failing the load.
 */
#include "skill_market/modelscope_source.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "skill_market/modelscope_archive.h"
#include "skill_market/runtime.h"

namespace orvana {
namespace {

constexpr const char* kBranch = "master";

bool valid_component(std::string_view text) {
  return is_identity_component(text, "-.@_");
}

// Runs before the id becomes part of an address. "a/b" with the namespace "a" passes; "a" alone
// lacks a part, while "a/b/c", or "a/b" with the namespace "c", is inconsistent.
Result<> check_identity(const SkillIdentity& identity) {
  const auto parts = split(identity.remote_id, '/');
  if (parts.size() < 2) return fail("魔搭技能需要完整的命名空间/名称");
  if (parts.size() > 2 || !std::ranges::all_of(parts, valid_component) ||
      identity.namespace_ != parts[0]) {
    return fail("魔搭技能的远程标识与命名空间不一致");
  }
  return {};
}

// Takes the payload out of the envelope in which every answer comes.
Result<Json> payload(Result<Json> answer) {
  // Taking a `Result` lets callers pass a request straight in: its failure comes out unchanged,
  // before the envelope is looked at.
  Json envelope = TRY(std::move(answer));
  if (bool_member(envelope, "Success") != true || signed_member(envelope, "Code") != 200) {
    return fail("魔搭接口未完成请求：{}", refusal_reason(envelope, "Message"));
  }
  if (envelope["Data"].is_null()) return fail("魔搭接口缺少 Data");
  return std::move(envelope["Data"]);
}

Result<MarketSkill> parse_skill(const Product& product, const Json& entry) {
  const auto space = text_member(entry, {"Path"});
  if (!space) return fail("魔搭结果缺少技能命名空间 Path");
  const auto name = text_member(entry, {"Name"});
  if (!name) return fail("魔搭结果缺少技能名称 Name");
  // Both parts are checked before they are joined, since the id is later split at "/" and put into
  // addresses. The display name is only shown, so it needs no such check and falls back to `Name`.
  if (!valid_component(*space) || !valid_component(*name)) {
    return fail("魔搭返回的技能身份格式不受支持");
  }
  const std::string id = *space + '/' + *name;
  const SkillIdentity identity{SkillSource::kModelScope, id, space};
  return MarketSkill{.identity = identity,
                     .name = text_member(entry, {"DisplayName"}).value_or(*name),
                     .description = first_text(entry, {"Description", "DescriptionEn"}),
                     .author = text_member(entry, {"SourceDeveloper"}),
                     .source_url = platform_url(product.modelscope_url, {"skills", id}).href(),
                     .reference = kBranch,
                     .download_params = {{"reference", kBranch}, {"skill_path", id}}};
}

// Every failure ends as an empty optional: a failed request becomes a null value, its missing
// members become "", and that is not 40 hex digits. The caller then falls back to the branch.
std::optional<std::string> latest_commit(const MarketClient& client, std::string_view id) {
  Url url =
      platform_url(client.product().modelscope_url, {"api", "v1", "skills", id, "repo", "files"});
  url.append_query_pair("Revision", kBranch);
  url.append_query_pair("Root", "");
  url.append_query_pair("Recursive", "false");
  const Json files = payload(client.get_json(std::move(url))).value_or(Json());
  return commit_revision(
      string_member(member_or_null(files, "LatestCommitter"), "Id").value_or(""));
}

}  // namespace

Result<SearchPage> search_modelscope(const MarketClient& client, std::string_view query,
                                     uint32_t page) {
  const Product& product = client.product();
  const Json request = {
      {"PageSize", kSearchPageSize}, {"PageNumber", page},         {"Query", query},
      {"Sort", "Default"},           {"Criterion", Json::array()}, {"WithTopCollection", false}};
  const Url url = platform_url(product.modelscope_url, {"api", "v1", "dolphin", "skills"});
  const Json data = TRY(payload(client.put_json(url, request)));
  const Json* entries = array_member(data, "SkillList");
  if (!entries) return fail("魔搭搜索缺少 SkillList，接口可能已变化");

  std::vector<MarketSkill> items;
  for (const Json& entry : *entries) items.push_back(TRY(parse_skill(product, entry)));
  return make_search_page(SkillSource::kModelScope, std::move(items), page,
                          unsigned_member(data, "TotalCount"));
}

Result<HostedSkill> load_modelscope_skill(const MarketClient& client,
                                          const SkillIdentity& identity) {
  TRY(check_identity(identity));
  const std::string& origin = client.product().modelscope_url;
  const std::string& id = identity.remote_id;
  const Url url = platform_url(origin, {"api", "v1", "skills", id});
  const Json data = TRY(payload(client.get_json(url)));

  SkillDetail detail;
  // `skill` refers into `detail`, so the changes below reach the result. They must be done before
  // `detail` is moved out at the end.
  MarketSkill& skill = detail.skill = TRY(parse_skill(client.product(), data));
  if (skill.identity != identity) return fail("魔搭详情返回了其他命名空间的技能，已停止操作");
  detail.readme = text_member(data, {"ReadMeContent"});
  skill.requirements = declared_requirements(detail.readme);

  skill.revision = latest_commit(client, id);
  // Set only for a known commit; otherwise the parameters name just the branch, and no revision is
  // claimed.
  if (skill.revision) skill.download_params["revision"] = *skill.revision;
  detail.notice =
      skill.revision
          ? "master 是分支；安装会固定到此处显示的提交修订。平台未提供发布版本列表。"
          : "未取得固定提交修订，安装使用官方 master 分支快照，记录不会声称固定发布版本。";
  *detail.notice += "运行依赖请阅读完整技能说明。";
  // The last part is the commit or "master". It must follow the same condition as the notice, or
  // the user would be promised a pinned commit that the address does not ask for.
  Url package =
      platform_url(origin, {"skills", id, "archive", "zip", skill.revision.value_or(kBranch)});
  return HostedSkill{std::move(detail), std::move(package)};
}

}  // namespace orvana
