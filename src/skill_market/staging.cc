/*
 * Unpacks a package into a temporary directory of its own, lists the skills found in it, and later
 * confirms that a chosen one is unchanged. stage_package takes one manifest of the unpacked files,
 * and find_candidates cuts from it the part that belongs to each skill. selected reads the chosen
 * directory again and compares it with that part. The directory belongs to stage_package until the
 * end, when it passes to the Prepared that is returned.
 */
#include "skill_market/staging.h"

#include <vector>

#include "base/crypto.h"
#include "base/temporary_directory.h"
#include "base/text.h"
#include "skill_market/frontmatter.h"
#include "skill_market/zip_extraction.h"

namespace orvana {
namespace {

// The refusal in find_skills spells this number out, so the two have to change together.
constexpr size_t kMaxCandidates = 128;

// A place in a package is given as a prefix of its paths: empty, or a directory and a "/".
using Prefixes = std::vector<std::string_view>;

// Unpacks the very bytes that it hashes, whatever happens to the file meanwhile.
Result<PreparedInstall> unpack(const InstallerFiles& files, const Path& archive,
                               const Path& contents, MarketSkill skill) {
  const std::string bytes = TRY(files.read_bytes(archive, kMaxPackageBytes));
  TRY(files.private_directory(contents));
  // extract_archive can give a revision only for a ModelScope skill. For other sources, the skill
  // and its download parameters stay as they came.
  if (const auto revision = TRY(extract_archive(files, bytes, contents, skill))) {
    skill.revision = revision;
    skill.download_params["revision"] = *revision;
  }
  return PreparedInstall{.skill = std::move(skill), .archive_sha256 = sha256_hex(bytes)};
}

// The places that hold a SKILL.md.
Result<Prefixes> find_skills(const Manifest& contents) {
  // These are views into the manifest's paths, so `contents` has to outlive them.
  Prefixes skills;
  for (const auto& [path, digest] : contents.files) {
    // For "a/b/SKILL.md" the prefix is "a/b/". For a path without "/", rfind gives npos, and npos
    // + 1 wraps to 0, so the prefix is empty.
    const std::string_view prefix(path.data(), path.rfind('/') + 1);
    if (path.substr(prefix.size()) == kSkillFile) skills.push_back(prefix);
  }
  if (skills.size() > kMaxCandidates) return fail("ZIP 包含过多技能候选（最多 128 个）");
  if (skills.empty()) return fail("ZIP 内未找到有效的 SKILL.md");
  return skills;
}

// The folder that wraps all files of a package, which has some.
std::string_view wrapping_prefix(const Manifest& contents) {
  // Relies on the files being in the order of their paths: if the first and the last begin with
  // the prefix, so do those between. "demo/SKILL.md" and "demo/z.txt" give "demo/", while a first
  // path without "/" gives an empty prefix.
  const std::string_view first = contents.files.begin()->first;
  const std::string_view prefix = first.substr(0, first.find('/') + 1);
  return contents.files.rbegin()->first.starts_with(prefix) ? prefix : "";
}

// Gives the paths relative to `outer`: for "a/" among "a/", "a/b/" and "ab/" the result is "b".
// The "/" at the end of a prefix keeps "ab/" from counting as part of "a/".
RelativePaths nested_in(std::string_view outer, const Prefixes& skills) {
  RelativePaths nested;
  for (const std::string_view inner : skills) {
    if (inner != outer && inner.starts_with(outer)) {
      nested.emplace(trim_trailing(inner.substr(outer.size()), '/'));
    }
  }
  return nested;
}

// SkillHub states the version that it has sent in a file beside the SKILL.md.
Result<> check_skillhub_version(const InstallerFiles& files, const Path& directory,
                                const MarketSkill& skill) {
  const Path path = directory / "_meta.json";
  // Without a status for the file there is nothing to compare, and the check passes.
  if (!files.unchecked().status(path, Links::kKeep)) return {};
  const std::string text = TRY(files.read_text(path, kMaxSkillTextBytes));
  const Json meta = TRY(parse_json(text).context("SkillHub 官方版本元数据无效: {}"));

  // Only two stated versions can disagree, so a blank on either side passes. The texts have to be
  // identical: "1.0" and "1.0.0" are refused.
  const std::string requested = skill.version.value_or("");
  const std::string stated = string_member(meta, "version").value_or("");
  if (is_blank(requested) || is_blank(stated) || requested == stated) return {};
  return fail("SkillHub 版本元数据不一致：请求 {}，安装包 _meta.json 标注 {}", requested, stated);
}

// One candidate with unreadable frontmatter or a differing version fails the whole package.
Result<std::map<std::string, Candidate>> find_candidates(const InstallerFiles& files,
                                                         const Path& root, const Manifest& contents,
                                                         const MarketSkill& skill) {
  const Prefixes skills = TRY(find_skills(contents));
  // find_skills has refused a package without files by now, and wrapping_prefix depends on that.
  const std::string_view wrapper = wrapping_prefix(contents);
  std::map<std::string, Candidate> candidates;
  for (const std::string_view prefix : skills) {
    const Path directory = plain_path(root / prefix);
    Frontmatter declared =
        TRY(frontmatter(TRY(files.read_text(directory / kSkillFile, kMaxSkillTextBytes))));
    if (skill.identity.source == SkillSource::kSkillHub) {
      TRY(check_skillhub_version(files, directory, skill));
    }
    // With the wrapper "demo/", the prefix "demo/pdf/" is hashed as "pdf/SKILL.md", so the id is
    // the same whether or not the package is wrapped. Each prefix begins with the wrapper, which
    // keeps the substr in range.
    const std::string id = sha256_hex(std::string(prefix.substr(wrapper.size())) + kSkillFile);
    const RelativePaths nested = nested_in(prefix, skills);
    candidates[id] = {.summary = {id, std::move(declared.name), std::move(declared.description)},
                      .source_dir = directory,
                      .source_manifest = contents.part(prefix, nested),
                      .nested = nested};
  }
  return candidates;
}

}  // namespace

Result<Prepared> stage_package(const InstallerFiles& files, const Path& staging_root,
                               const Path& archive, MarketSkill skill) {
  const Path root = TRY(files.directory(staging_root, InstallerFiles::Missing::kCreate));
  // Until it is moved into the package at the end, this local owns the directory, so each early
  // return below removes it.
  TemporaryDirectory directory =
      TRY(TemporaryDirectory::create_for_process(files.unchecked(), root, "")
              .context("创建技能暂存目录失败: {}"));
  const Path contents = directory.path() / "contents";

  Prepared package = {.package_dir = directory.path()};
  PreparedInstall& answer = package.prepared_install;
  answer = TRY(unpack(files, archive, contents, std::move(skill)));
  // Has to follow the assignment above, which replaces the whole PreparedInstall and would wipe an
  // earlier token.
  answer.token = directory.path().filename();

  // The one time that the unpacked files are read: the candidates' manifests are parts of this.
  package.package_manifest = TRY(manifest(files, package.package_dir));
  // The part is relative to `contents`, the directory that find_candidates joins the prefixes to.
  const Manifest unpacked = package.package_manifest.part("contents/", {});
  package.candidates = TRY(find_candidates(files, contents, unpacked, answer.skill));
  for (const auto& [id, candidate] : package.candidates) {
    answer.candidates.push_back(candidate.summary);
  }
  package.owned.emplace(std::move(directory));
  return package;
}

void remove_staged_leftovers(const InstallerFiles& files, const Path& staging_root,
                             const std::function<bool(int64_t process)>& is_running) {
  // The root is not created here. If it cannot be had, there is nothing to clear and the call ends
  // quietly.
  if (const auto root = files.directory(staging_root)) {
    remove_leftover_directories(files.unchecked(), *root, "", is_running);
  }
}

// The pointer leads into `package.candidates`, so it is good only while the package keeps that
// entry.
Result<const Candidate*> selected(const InstallerFiles& files, const Prepared& package,
                                  const std::string& candidate_id) {
  const auto found = package.candidates.find(candidate_id);
  if (found == package.candidates.end()) return fail("所选技能不在此安装包中");
  const Candidate& candidate = found->second;
  // Read from the disk anew, whereas source_manifest dates from staging. The nested directories
  // have to be cut out here as they were there, or a skill with another one inside it would not
  // match even when unchanged.
  const Manifest tree = TRY(manifest(files, candidate.source_dir));
  if (tree.part("", candidate.nested) != candidate.source_manifest) {
    return fail("准备缓存内容发生变化，请重新预览安装包");
  }
  return &candidate;
}

}  // namespace orvana
