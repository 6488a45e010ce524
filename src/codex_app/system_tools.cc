#include "codex_app/system_tools.h"

#include "base/text.h"
#include "os/directories.h"
#include "os/run_program.h"

namespace orvana {
namespace {

constexpr std::chrono::minutes kWorkTimeout{10};
// Quitting waits for this.
constexpr std::chrono::seconds kDetachTimeout{20};
constexpr size_t kMaxComplaintCharacters = 300;

}  // namespace

Result<SystemTools> SystemTools::find(FileSystem& files, const Product& product) {
  for (const char* name : {"hdiutil", "codesign", "ditto"}) {
    const Path tool = Path(product.system_tools_dir) / name;
    if (!is_executable_file(files, tool)) {
      return fail("本机缺少安装 .dmg 所需的 macOS 系统工具（{}），未开始下载", tool);
    }
  }
  return SystemTools(product);
}

Result<> SystemTools::with_image(const Path& image, const Path& mount_point, std::stop_token stop,
                                 const std::function<Result<>()>& use) const {
  Result<> outcome =
      run("hdiutil",
          {"attach", "-readonly", "-nobrowse", "-noautoopen", "-mountpoint", mount_point, image},
          std::move(stop), kWorkTimeout)
          .context("挂载安装镜像失败: {}");
  if (outcome) outcome = use();
  // An attach that failed or was cut short may have got as far as mounting.
  auto detached = detach(mount_point);
  if (!outcome) return outcome;
  return std::move(detached).context("安装已完成，但未能卸载安装镜像，请手动推出 ({}): {}",
                                     mount_point);
}

Result<> SystemTools::detach(const Path& mount_point) const {
  if (run("hdiutil", {"detach", mount_point}, {}, kDetachTimeout)) return {};
  // The system's indexer often keeps a new volume busy.
  return run("hdiutil", {"detach", "-force", mount_point}, {}, kDetachTimeout);
}

Result<> SystemTools::verify_codex_signature(const Path& bundle, std::stop_token stop) const {
  // Without the anchor anyone could name the team in a certificate of their own.
  const std::string requirement = fmt::format(
      R"(-R=anchor apple generic and identifier "{}" and certificate leaf[subject.OU] = "{}")",
      product_.codex_bundle_identifier, product_.codex_team_id);
  return run("codesign", {"--verify", "--deep", "--strict", requirement, bundle}, std::move(stop),
             kWorkTimeout)
      .context("安装包未通过官方 Codex 代码签名校验，已阻止安装: {}");
}

Result<> SystemTools::copy_bundle(const Path& from, const Path& to, std::stop_token stop) const {
  return run("ditto", {from, to}, std::move(stop), kWorkTimeout).context("复制 Codex 应用失败: {}");
}

Result<> SystemTools::run(std::string_view tool, std::vector<std::string> arguments,
                          std::stop_token stop, Duration timeout) const {
  const ProcessOptions options{.program = Path(product_.system_tools_dir) / tool,
                               .arguments = std::move(arguments)};
  const ProgramOutput ran =
      TRY(run_program(options, std::move(stop), deadline_after(timeout)).context("{}: {}", tool));
  if (ran.status.is_success()) return {};
  if (is_blank(ran.errors)) return fail("{}: exit status {}", tool, ran.status.code.value_or(-1));
  return fail("{}", to_valid_utf8(last_characters(trim(ran.errors), kMaxComplaintCharacters)));
}

}  // namespace orvana
