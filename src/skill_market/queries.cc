/*
 * Answers questions about skills that take both a platform's data and the installer. `load_hosted`
 * picks the source, `stage` downloads the package and hands it to the installer, and later steps
 * refer to it by its token. `load_skill_detail` and `check_for_skill_update` read the staged
 * package through `look_and_discard`, which also drops it, while `prepare_remote` leaves it staged
 * for its caller. The installer is reached only inside `storage` callbacks, and the requests are
 * made between them.
 */
#include "skill_market/queries.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/text.h"
#include "skill_market/download_directory.h"
#include "skill_market/modelscope_source.h"
#include "skill_market/runtime.h"
#include "skill_market/skillhub_source.h"

namespace orvana {
namespace {

constexpr size_t kMaxShownCandidates = 12;

// A local ZIP has no platform to ask, so it ends in the caller's own refusal text.
Result<HostedSkill> load_hosted(const MarketClient& client, const SkillIdentity& identity,
                                std::string_view refusal_of_local) {
  if (identity.source == SkillSource::kSkillHub) return load_skillhub_skill(client, identity);
  if (identity.source == SkillSource::kModelScope) return load_modelscope_skill(client, identity);
  return fail("{}", refusal_of_local);
}

Result<PreparedInstall> stage(const MarketAccess& access, const HostedSkill& hosted) {
  // This object has to live until `prepare_archive` has read the archive. The download is complete
  // before the installer is asked for, so a slow platform does not keep it busy.
  const DownloadDirectory directory = TRY(DownloadDirectory::create(access.files));
  TRY(access.client.download(hosted.package, access.files, directory.archive()));
  return access.market.storage([&](Installer& installer) {
    return installer.prepare_archive(directory.archive(), hosted.detail.skill);
  });
}

// Discards the package whatever comes of `look`, whose own failure is the one reported.
template <typename T>
Result<T> look_and_discard(SkillMarketState& market, const PreparedInstall& package,
                           const std::function<Result<T>(const Installer&)>& look) {
  return market.storage([&](Installer& installer) -> Result<T> {
    Result<T> seen = look(installer);
    Result<> discarded = installer.discard(package.token);
    // A failed discard becomes the result only when the look succeeded; otherwise it would hide
    // the first failure.
    if (seen) TRY(std::move(discarded));
    return seen;
  });
}

// The SKILL.md of each of the first candidates.
Result<std::vector<std::string>> read_texts(const Installer& installer,
                                            const PreparedInstall& package) {
  std::vector<std::string> texts;
  // Keeps the order of the candidates, so that `texts[i]` belongs to `candidates[i]`;
  // `describe_package` relies on that. One text that cannot be read fails the whole call.
  for (const SkillCandidate& candidate : package.candidates) {
    if (texts.size() == kMaxShownCandidates) break;
    texts.push_back(TRY(installer.read_candidate(package.token, candidate.id)));
  }
  return texts;
}

// Expects `texts` to belong to the first candidates, in order and no more than there are.
// Requirements start with those of the package, followed by those each text declares, under the
// name of its skill.
void describe_package(SkillDetail& detail, const PreparedInstall& package,
                      const std::vector<std::string>& texts) {
  std::vector<std::string> sections;
  std::vector<std::string> requirements;
  if (package.skill.requirements) requirements.push_back(*package.skill.requirements);
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string& name = package.candidates[i].name;
    sections.push_back(fmt::format("# {}\n\n{}", name, texts[i]));
    if (const auto declared = declared_requirements(texts[i])) {
      requirements.push_back(fmt::format("{}\n{}", name, *declared));
    }
  }
  // Of 15 candidates, for example, 12 are shown in full, and this note stands for the other 3.
  if (package.candidates.size() > texts.size()) {
    sections.emplace_back(
        "此安装包包含更多技能；在安装预览中选择任意项目，可查看该技能的完整 SKILL.md。");
  }

  // Has to come before the requirements are set, as it replaces the whole skill. The joined text
  // already includes the package's own requirements, so nothing is lost.
  detail.skill = package.skill;
  if (!requirements.empty()) detail.skill.requirements = join(requirements, "\n\n");
  detail.readme = join(sections, "\n\n---\n\n");
  detail.notice = detail.notice.value_or("") +
                  " 说明取自平台公开安装包内的 SKILL.md；仅展示文本，未执行其中命令。";
}

// A skill that has moved inside its package is still known by its name, if no other has it.
const SkillCandidate* corresponding_candidate(const PreparedInstall& package,
                                              const InstalledSkill& installed) {
  // The name must match in any case; the recorded id then settles it at once. With two candidates
  // named "lint" and neither of that id, the choice would be a guess, so the result is null. The
  // pointer is good only as long as `package` is.
  std::vector<const SkillCandidate*> namesakes;
  for (const SkillCandidate& candidate : package.candidates) {
    if (candidate.name != installed.name) continue;
    if (candidate.id == installed.candidate_id) return &candidate;
    namesakes.push_back(&candidate);
  }
  return namesakes.size() == 1 ? namesakes.front() : nullptr;
}

Result<SkillUpdate> compare(const Installer& installer, const PreparedInstall& package,
                            const InstalledSkill& installed) {
  using enum SkillUpdateStatus;
  const auto outcome = [&](SkillUpdateStatus status, const char* message) {
    return SkillUpdate{installed.id, status, message, package.skill};
  };
  const SkillCandidate* candidate = corresponding_candidate(package, installed);
  // A candidate that cannot be matched is an answer, and not a failure. A comparison that fails is
  // passed on as a failure.
  if (!candidate) return outcome(kUnknown, "远端安装包的技能结构已变化，无法确认对应更新项");
  if (TRY(installer.update_available(package.token, candidate->id, installed.id))) {
    return outcome(kAvailable, "平台公开安装包中的技能内容已变化，可以更新");
  }
  return outcome(kCurrent, "与平台当前公开安装包的技能内容一致");
}

}  // namespace

Result<PreparedInstall> prepare_remote(const MarketAccess& access, const SkillIdentity& identity) {
  return stage(access, TRY(load_hosted(access.client, identity,
                                       "本地 ZIP 没有在线下载地址，请重新选择安装包")));
}

Result<SkillDetail> load_skill_detail(const MarketAccess& access, const SkillIdentity& identity) {
  HostedSkill hosted =
      TRY(load_hosted(access.client, identity, "本地导入的技能说明请查看安装目录中的 SKILL.md"));
  SkillDetail& detail = hosted.detail;
  if (identity.source == SkillSource::kSkillHub) add_skillhub_versions(access.client, detail);

  std::vector<std::string> texts;
  // A text from the platform spares the download. Either way `texts` ends up with what
  // `check_runtime` examines.
  if (detail.readme) {
    texts.push_back(*detail.readme);
  } else {
    const PreparedInstall package = TRY(stage(access, hosted));
    texts = TRY(look_and_discard<std::vector<std::string>>(
        access.market, package,
        [&](const Installer& installer) { return read_texts(installer, package); }));
    // The package is discarded by now, but this needs only the local description of it and the
    // texts already read.
    describe_package(detail, package, texts);
  }
  detail.runtime = check_runtime(access.files, access.user_home, texts);
  // `detail` is a reference into `hosted`, so without the move it would be copied.
  return std::move(detail);
}

Result<SkillUpdate> check_for_skill_update(const MarketAccess& access, const std::string& id) {
  const InstalledSkill installed = TRY(find_installed_skill(access.market, id));
  // Answered before any request is made.
  if (installed.skill.identity.source == SkillSource::kLocalZip) {
    return SkillUpdate{id, SkillUpdateStatus::kLocal, "本地 ZIP 没有远端更新信息"};
  }
  const PreparedInstall package = TRY(prepare_remote(access, installed.skill.identity));
  // Drops the package that `prepare_remote` left staged, also when the comparison fails.
  return look_and_discard<SkillUpdate>(access.market, package, [&](const Installer& installer) {
    return compare(installer, package, installed);
  });
}

Result<InstalledSkill> find_installed_skill(SkillMarketState& market, const std::string& id,
                                            std::string_view missing) {
  auto skills = TRY(market.storage([](Installer& installer) { return installer.list(); }));
  const auto found = std::ranges::find(skills, id, &InstalledSkill::id);
  if (found == skills.end()) return fail("{}", missing);
  // The list is a local one, so the entry can be moved out of it.
  return std::move(*found);
}

}  // namespace orvana
