/*
 * Works out which directories a skill can be installed into. The active Codex home is resolved,
 * candidate directories are listed, the CLI is probed for the kinds of root it scans, and the
 * candidates of those kinds become targets, with a notice for the user built up on the way. A
 * directory that the user types takes a separate path, which judges the text alone and does not
 * look at the disk.
 */
#include "skill_market/environment.h"

#include <algorithm>
#include <vector>

#include "base/crypto.h"
#include "base/text.h"
#include "codex_app/installation.h"
#include "codex_config/homes.h"
#include "codex_config/inspection.h"
#include "os/platform.h"

namespace orvana {
namespace {

constexpr std::string_view kBaseNotice =
    "新开的 Codex 对话会自动加载技能；如果没有出现，请重启 Codex。";

// A target, if Codex scans its kind of root.
struct Offer {
  SkillRoot root;
  // Views of string literals, which outlive the offer; a view of text built at run time would
  // dangle.
  std::string_view kind;
  Path directory;
  std::string_view label;
  std::string_view notice;
};

// Drops "." and ".." by their spelling, then resolves the links in as much of the path as exists.
Result<Path> absolute_path(FileSystem& files, const Path& path) {
  Path existing = path.lexically_normal();
  // A trailing slash leaves an empty file name, which would end the loop below at once. "/a/c/"
  // becomes "/a/c" here.
  if (!existing.has_filename()) existing = existing.parent_path();
  std::vector<Path> missing;
  // Climbs to the nearest ancestor that exists; a root has no file name and ends the climb. If
  // only /home/u exists, /home/u/.agents/skills collects "skills" and then ".agents", which is why
  // they are put back in reverse.
  for (; existing.has_filename() && !files.exists(existing); existing = existing.parent_path()) {
    missing.push_back(existing.filename());
  }
  Path resolved = TRY(files.canonical(existing).context("读取技能目录失败: {}"));
  for (auto name = missing.rbegin(); name != missing.rend(); ++name) resolved /= *name;
  return resolved;
}

Result<Path> active_codex_home(const CodexContext& codex,
                               const SkillEnvironmentSettings& settings) {
  // The custom home is ignored in this mode.
  if (settings.provider_mode == ProviderMode::kOfficial) {
    return personal_codex_home(codex).or_fail("无法定位个人 Codex 目录");
  }
  return resolve_codex_home(codex, settings.custom_codex_home);
}

std::vector<Offer> offers(const Path& user_home, const Path& codex_home,
                          const SkillEnvironmentSettings& settings) {
  std::vector<Offer> offers = {
      {SkillRoot::kUser, "user", user_home / ".agents/skills", "所有模式通用（推荐）",
       "个人账号模式和中转模式启动的 Codex 都能使用。"},
      {SkillRoot::kCodexHome, "codex", codex_home / "skills", "仅当前启动模式",
       settings.provider_mode == ProviderMode::kOfficial
           ? "只在「个人账号」模式下可用；切换到中转模式后 Codex 看不到。"
           : "只在「中转」模式下可用；切换到个人账号模式后 Codex 看不到。"}};
  // An empty or relative working directory simply yields no project offer.
  if (const Path project = trim(settings.default_cwd); project.is_absolute()) {
    offers.push_back(
        {SkillRoot::kProject, "project", project / ".agents/skills", "远程默认工作目录的项目技能",
         "仅对该项目生效；此处沿用手机远程设置的默认工作目录，不代表桌面当前打开的项目。"});
  }
  return offers;
}

Result<SkillTarget> make_target(FileSystem& files, const Offer& offer) {
  const std::string path = TRY(absolute_path(files, offer.directory));
  // Checked on the resolved path, since a link may lead to names that the original spelling did
  // not contain.
  if (find_invalid_utf8(path)) return fail("技能目录包含无法显示的路径字符");
  // Hashing the resolved path gives one directory the same id however links spell it. The kind in
  // front keeps two offers apart when they resolve to the same place.
  return SkillTarget{.id = fmt::format("{}:{}", offer.kind, sha256_hex(path)),
                     .label = std::string(offer.label),
                     .path = path,
                     .notice = std::string(offer.notice)};
}

Result<> apply_probe(FileSystem& files, const CodexSkillProbe& probe,
                     const std::vector<Offer>& offers, SkillEnvironment& environment) {
  environment.cli_version = probe.version;
  // A failed probe is not an error: the environment is still returned, without targets, and the
  // reason goes into the notice. The version was stored above, so it is kept in this case too.
  if (!probe.roots) {
    environment.notice =
        fmt::format("{}。未完成能力检测，暂不提供安装目录。{}", probe.roots.error(), kBaseNotice);
    return {};
  }
  for (const Offer& offer : offers) {
    if (std::ranges::count(*probe.roots, offer.root) == 0) continue;
    // One matching directory that cannot be resolved or shown fails the whole inspection, while
    // kinds that the CLI does not scan are skipped before their paths are touched.
    environment.targets.push_back(TRY(make_target(files, offer)));
  }
  environment.notice = kBaseNotice;
  // There are three kinds of offer. The count is of the roots that the probe reported, so a
  // project offer missing for want of a working directory does not add this sentence.
  if (probe.roots->size() < 3) environment.notice += " 当前 Codex 版本不支持的安装位置已隐藏。";
  return {};
}

}  // namespace

Result<SkillEnvironment> inspect_skill_environment(const CodexContext& codex, SkillProbe& probe,
                                                   const SkillEnvironmentSettings& settings,
                                                   std::stop_token stop) {
  const Path home = TRY(absolute_path(codex.files, TRY(active_codex_home(codex, settings))));
  if (!codex.user_home) return fail("无法定位用户目录");

  SkillEnvironment environment{
      .codex_home = path_text(home),
      .user_home = path_text(*codex.user_home),
      .cli_path = detect_codex_installation(codex, settings.custom_codex_app_path).cli_path,
      .paths_ignore_case = kPathsIgnoreCase};
  if (environment.cli_path) {
    TRY(apply_probe(codex.files, probe.inspect_cli(*environment.cli_path, std::move(stop)),
                    offers(*codex.user_home, home, settings), environment));
  } else {
    environment.notice = fmt::format(
        "未找到可用的 Codex CLI，请先在启动器中安装或指定官方 Codex，再刷新安装目录。{}",
        kBaseNotice);
  }
  // Has to follow both branches above, because they assign the notice and this appends to it.
  if (has_disabled_skill_rule(codex.files, home)) {
    environment.notice +=
        " 当前配置含禁用技能的规则；本工具保留这些规则，安装的同名技能可能仍处于禁用状态。";
  }
  return environment;
}

Result<Path> resolve_custom_skill_target(const std::optional<Path>& user_home,
                                         std::string_view text) {
  text = trim(text);
  if (text.empty()) return fail("请填写自定义技能安装目录");
  Path path = text;
  // Only the current user's home is expanded. "~name/x" stays as it is and is then refused as not
  // absolute.
  if (text == "~" || text.starts_with("~/") || text.starts_with("~\\")) {
    if (!user_home) return fail("无法定位当前用户目录");
    path = *user_home;
    // Joined with a rest that begins with a slash, it would leave the home directory.
    if (text.size() > 2) path /= Path(text.substr(2)).relative_path();
  }
  if (!path.is_absolute()) return fail("自定义安装目录必须是绝对路径（或以 ~/ 开头）");
  // Compares whole components, so a directory called "a..b" passes while "~/../x" is refused.
  if (std::ranges::find(path, Path("..")) != path.end()) {
    return fail("自定义安装目录不能包含 . 或 ..");
  }
  // System calls end a path at its first NUL, so the directory used would differ from the one
  // given.
  if (text.contains('\0')) return fail("无法检查技能目录: {}", "path contains a NUL byte");
  return path;
}

}  // namespace orvana
