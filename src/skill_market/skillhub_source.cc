/*
 * Searches SkillHub, loads one skill with its SKILL.md and adds its version history, turning the
 * platform's JSON into market records. Search results and details both go through make_skill,
 * which takes the identity from read_identity, so a skill is checked alike wherever it comes from.
 * The address builders dereference the optional namespace, so check_identity has to pass before
 * they are called. load_skillhub_skill comes before add_skillhub_versions, which appends to the
 * notice that the former has set.
 */
#include "skill_market/skillhub_source.h"

#include <utility>

#include "base/text.h"
#include "skill_market/installer_files.h"
#include "skill_market/runtime.h"

namespace orvana {
namespace {

using OptionalText = std::optional<std::string>;

// Success means that the namespace is present, so skill_url, package_url and make_skill may
// dereference it. The test for a missing one has to stay first, as the next test dereferences it
// too.
Result<> check_identity(const SkillIdentity& identity) {
  if (!identity.namespace_) return fail("SkillHub 结果缺少命名空间，无法确认唯一技能");
  if (!is_identity_component(*identity.namespace_, "-._") ||
      !is_identity_component(identity.remote_id, "-._")) {
    return fail("SkillHub 技能身份格式无效");
  }
  return {};
}

// The address of a skill's record, or of what lies below it.
Url skill_url(const Product& product, const SkillIdentity& identity, std::string_view below = "") {
  // For the slug "pdf" and `below` "file", the path ends in /api/v1/skills/pdf/file. The query is
  // appended last, after the path has been replaced.
  Url url = platform_url(product.skillhub_api_url, {"api", "v1", "skills", identity.remote_id});
  if (!below.empty()) url.set_path(fmt::format("{}/{}", url.path(), below));
  url.append_query_pair("namespace", *identity.namespace_);
  return url;
}

Url package_url(const Product& product, const MarketSkill& skill) {
  Url url = platform_url(product.skillhub_api_url, {"api", "v1", "download"});
  url.append_query_pair("slug", skill.identity.remote_id);
  url.append_query_pair("namespace", *skill.identity.namespace_);
  // A skill without a version sends no version parameter, rather than an empty one.
  if (skill.version) url.append_query_pair("version", *skill.version);
  return url;
}

Result<SkillIdentity> read_identity(const Json& entry, const Json& space) {
  // The slug inside the namespace object wins over the entry's own, which serves when the former
  // is missing.
  auto slug = text_member(space, {"publicSlug"});
  if (!slug) slug = text_member(entry, {"slug"});
  if (!slug) return fail("SkillHub 结果缺少公开 slug");
  const auto handle = text_member(space, {"handle"});
  if (!handle) return fail("SkillHub 结果缺少唯一命名空间");

  // The parts are checked before they are used to build the canonical name below.
  SkillIdentity identity{SkillSource::kSkillHub, *slug, handle};
  TRY(check_identity(identity));
  // This name may be absent, but one that is given must agree: the handle "acme" and the slug
  // "pdf" require "@acme/pdf".
  const auto canonical = text_member(space, {"canonicalName"});
  if (canonical && *canonical != fmt::format("@{}/{}", *handle, *slug)) {
    return fail("SkillHub 的 canonicalName 与命名空间不一致");
  }
  return identity;
}

OptionalText labelled_requirements(const Json& labels) {
  std::vector<std::string> lines;
  // The label may be a JSON boolean or the text "true". A missing label gives an empty optional,
  // which equals neither, and so adds no line.
  if (bool_member(labels, "requires_api_key") == true ||
      string_member(labels, "requires_api_key") == "true") {
    lines.emplace_back("平台标注：运行时需要 API Key。");
  }
  if (const auto pricing = text_member(labels, {"pricing_type"})) {
    lines.push_back(fmt::format("平台标注的运行服务定价：{}。这不代表下载已获授权。", *pricing));
  }
  return trimmed_or_none(join(lines, "\n"));
}

// Shared by search and detail, which find the namespace, the version and the author in different
// places of their answers and so pass them in.
Result<MarketSkill> make_skill(const Product& product, const Json& entry, const Json& space,
                               const OptionalText& version, const OptionalText& author) {
  const SkillIdentity identity = TRY(read_identity(entry, space));
  // Both references point into the local `identity`, not into the skill, which gets a copy of it.
  const std::string& slug = identity.remote_id;
  const std::string& handle = *identity.namespace_;
  MarketSkill skill{
      .identity = identity,
      .name = first_text(entry, {"displayName", "name"}).value_or(slug),
      .description = first_text(entry, {"description_zh", "summary_zh", "description", "summary"}),
      .author = author,
      .source_url = platform_url(product.skillhub_web_url, {"skills", handle, slug}).href(),
      .version = version,
      .download_params = {{"namespace", handle}, {"slug", slug}},
      .requirements = labelled_requirements(member_or_null(entry, "labels"))};
  // A known version is pinned in the download parameters. Without one, the skill is marked as
  // following "latest" and the parameters hold just the namespace and the slug.
  if (version) {
    skill.download_params["version"] = *version;
  } else {
    skill.reference = "latest";
  }
  return skill;
}

Result<MarketSkill> parse_detail(const Product& product, const Json& answer) {
  const Json* entry = object_member(answer, "skill");
  if (!entry) return fail("SkillHub 详情缺少 skill，可能接口已变化或内容需要权限");
  // The latestVersion object is preferred to the "latest" tag. If both lack a version, it stays
  // empty and make_skill falls back to the reference "latest".
  auto version = text_member(member_or_null(answer, "latestVersion"), {"version"});
  if (!version) version = text_member(member_or_null(*entry, "tags"), {"latest"});
  return make_skill(product, *entry, member_or_null(answer, "namespace"), version,
                    first_text(member_or_null(answer, "owner"), {"displayName", "handle"}));
}

// Gives nothing on failure instead of an error, so that a skill can still be shown and installed
// without its text.
OptionalText load_readme(const MarketClient& client, const MarketSkill& skill) {
  Url url = skill_url(client.product(), skill.identity, "file");
  url.append_query_pair("path", "SKILL.md");
  // The same version as package_url asks for, so that the text shown belongs to the package that
  // would be downloaded.
  if (skill.version) url.append_query_pair("version", *skill.version);
  // ok() drops the error and leaves an empty optional, which the test below treats like a blank
  // text.
  auto text = client.get_text(std::move(url), kMaxSkillTextBytes).ok();
  // The platform may answer with a page of its site in place of the file.
  if (!text || is_blank(*text) || to_ascii_lower(trim(*text)).starts_with("<!doctype html")) {
    return std::nullopt;
  }
  return text;
}

Result<std::vector<SkillVersion>> load_versions(const MarketClient& client,
                                                const SkillIdentity& identity) {
  const Json answer = TRY(client.get_json(skill_url(client.product(), identity, "versions")));
  // The namespace may come as a text, "acme", or as an object, {"handle": "acme"}. Both forms lead
  // to the same comparison.
  auto handle = string_member(answer, "namespace");
  if (!handle) handle = string_member(member_or_null(answer, "namespace"), "handle");
  // These compare optionals, so an answer that leaves out its namespace or slug is refused just
  // like one that names another skill.
  if (handle != identity.namespace_ || string_member(answer, "slug") != identity.remote_id) {
    return fail("SkillHub 版本记录的命名空间或技能标识不一致");
  }
  const Json* entries = array_member(answer, "versions");
  if (!entries) return fail("SkillHub 未返回版本记录列表");

  std::vector<SkillVersion> versions;
  for (const Json& entry : *entries) {
    const auto version = text_member(entry, {"version"});
    // One entry without a version number discards the whole list, so a history is either complete
    // as sent or not shown.
    if (!version) return fail("SkillHub 版本记录缺少版本号");
    versions.push_back({.version = *version,
                        .created_at = unsigned_member(entry, "createdAt"),
                        .changelog = text_member(entry, {"changelog"})});
  }
  return versions;
}

}  // namespace

Result<SearchPage> search_skillhub(const MarketClient& client, std::string_view query,
                                   uint32_t page) {
  // Search lies under api/skills, without the "v1" of the other addresses, and wraps its result in
  // a code and a data object.
  Url url = platform_url(client.product().skillhub_api_url, {"api", "skills"});
  url.append_query_pair("keyword", query);
  url.append_query_pair("page", std::to_string(page));
  url.append_query_pair("pageSize", std::to_string(kSearchPageSize));
  url.append_query_pair("sortBy", "downloads");
  url.append_query_pair("order", "desc");

  const Json answer = TRY(client.get_json(std::move(url)));
  // A missing code is a refusal too, since an empty optional is unequal to 0.
  if (signed_member(answer, "code") != 0) {
    return fail("SkillHub 搜索未完成：{}", refusal_reason(answer, "message"));
  }
  const Json& data = member_or_null(answer, "data");
  const Json* entries = array_member(data, "skills");
  if (!entries) return fail("SkillHub 搜索接口缺少技能列表，可能接口已变化或需要权限");

  std::vector<MarketSkill> items;
  for (const Json& entry : *entries) {
    items.push_back(
        TRY(make_skill(client.product(), entry, member_or_null(entry, "namespace"),
                       text_member(entry, {"version"}), text_member(entry, {"ownerName"}))));
  }
  return make_search_page(SkillSource::kSkillHub, std::move(items), page,
                          unsigned_member(data, "total"));
}

Result<HostedSkill> load_skillhub_skill(const MarketClient& client, const SkillIdentity& identity) {
  const Product& product = client.product();
  // Has to come before skill_url, which dereferences the namespace.
  TRY(check_identity(identity));
  const Json answer = TRY(client.get_json(skill_url(product, identity)));
  MarketSkill skill = TRY(parse_detail(product, answer));
  // The identity in the answer was read from the answer itself, so this is what ties it to the
  // skill that was asked for.
  if (skill.identity != identity) return fail("SkillHub 返回了其他命名空间的技能，已停止操作");

  // Needs the skill that parse_detail made, because the version to read comes from there.
  OptionalText readme = load_readme(client, skill);
  // Reads the text before it is moved into the result below, and hands over the platform's labels
  // along with it.
  skill.requirements = declared_requirements(readme, skill.requirements);
  // The skill is copied into the detail, not moved, because package_url still reads it for the
  // last member.
  return HostedSkill{
      .detail = {.skill = skill,
                 .readme = std::move(readme),
                 .notice = "说明来自平台托管的 SKILL.md；运行要求以平台标注和完整说明"
                           "为准。公开下载不代表所调用的运行服务免费。"},
      .package = package_url(product, skill)};
}

// Returns nothing because a missing history must not cost the caller the detail. On failure it
// dereferences the notice, so `detail` has to carry one.
void add_skillhub_versions(const MarketClient& client, SkillDetail& detail) {
  // The history gets a time limit of its own, so that a slow list does not hold up the detail for
  // as long as other requests may take.
  const MarketClient limited = client.limited_to(client.timeouts().version_history);
  auto versions = load_versions(limited, detail.skill.identity);
  // Success is tested before the clock, so a list that arrived is kept even if the time has run
  // out since.
  if (versions) {
    detail.versions = std::move(versions).take();
  } else if (limited.is_out_of_time()) {
    *detail.notice += " 版本记录读取超时，可重新打开详情重试。";
  } else {
    *detail.notice += fmt::format(" 版本记录暂不可用：{}。", versions.error());
  }
}

}  // namespace orvana
