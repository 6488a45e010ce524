#include "updater/self_update.h"

#include <mutex>
#include <tuple>

#include <unistd.h>

#include "base/file_lock.h"
#include "base/text.h"
#include "base/wait.h"
#include "codex_app/replacement.h"
#include "os/directories.h"
#include "os/run_program.h"
#include "updater/archive.h"
#include "updater/signature.h"

namespace orvana {
namespace {

constexpr uint64_t kMaxPackageBytes = 256 << 20;
constexpr uint64_t kMaxUnpackedBytes = 1 << 30;
constexpr auto kVersionCheckTime = std::chrono::seconds(10);
// Another copy that is updating is waited for only briefly: an update takes minutes.
constexpr auto kOtherCopyWait = std::chrono::seconds(2);

Path installed_item(const Path& executable) {
  Path bundle = executable.parent_path().parent_path().parent_path();
  const bool is_in_bundle =
      bundle.extension() == ".app" && executable.parent_path() == bundle / "Contents/MacOS";
  return is_in_bundle ? bundle : executable;
}

// `path`, when it is `from` or lies inside it, as it is in `to`; any other path as it stands.
Path moved(const Path& path, const Path& from, const Path& to) {
  const Path rest = path.lexically_relative(from);
  if (rest.empty() || *rest.begin() == "..") return path;
  return rest == "." ? to : to / rest;
}

// The package stays in memory, so that what is unpacked is what was verified.
Result<std::string> download(const SelfUpdateContext& context, const LauncherUpdate& update,
                             const ProgressReporter& report, std::stop_token stop) {
  std::string package;
  const auto store = [&](std::string_view piece) -> Result<> {
    package += piece;
    return {};
  };
  const auto tell = [&](InstallProgress progress) {
    progress.message = progress.percent == 0 ? fmt::format("正在下载 Orvana v{}...", update.version)
                                             : fmt::format("正在下载 v{}（{}%）...", update.version,
                                                           progress.percent);
    report(progress);
  };
  const PackageDownload download{update.url, kMaxPackageBytes, store, tell};
  TRY(download_package(context.settings, download, std::move(stop)));
  return package;
}

// The signature ties the package to the publisher, but not to this machine or to the version that
// the feed names: a program for another processor, a text, or an old build under a new number
// would leave a copy that never starts again. So the new program must run here, away from the
// user's files and display, and name that version.
Result<> check_new_program(const SelfUpdateContext& context, const Path& program,
                           const std::string& version, std::stop_token stop) {
  constexpr std::string_view kRefusal = "更新包与本机或版本不符，已拒绝安装：{}";
  const auto scratch = TRY(NotedWorkspace::create(context.files, context.journal,
                                                  system_temporary_directory(context.files),
                                                  NotedWorkspace::Kind::kVersionCheck, "临时目录"));
  const std::string home = scratch.path().native();
  ProcessOptions options{.program = program,
                         .arguments = {"--version"},
                         .directory = scratch.path(),
                         .environment = {{"HOME", home},
                                         {"XDG_CONFIG_HOME", home},
                                         {"XDG_CACHE_HOME", home},
                                         {"XDG_DATA_HOME", home},
                                         {"XDG_STATE_HOME", home},
                                         {"XDG_RUNTIME_DIR", home},
                                         {"DISPLAY", std::nullopt},
                                         {"WAYLAND_DISPLAY", std::nullopt}},
                         .output = Stream::kPipe,
                         // Its scratch folder goes at the next start, and so must all that it ran.
                         .ends_with_this_thread = true};
  auto ran = run_program(std::move(options), stop, deadline_after(kVersionCheckTime));
  if (!ran && ran.error() == std::errc::timed_out) {
    return fail(kRefusal, fmt::format("新程序未在 {} 秒内应答版本查询", kVersionCheckTime.count()));
  }
  if (!ran && stop.stop_requested()) return fail("{}", error_text(WaitError::kStopped));
  if (!ran) return fail(kRefusal, fmt::format("新程序无法运行（{}）", error_text(ran.error())));
  if (!ran->status.is_success()) {
    return fail(kRefusal, ran->status.code ? fmt::format("新程序以状态 {} 退出", *ran->status.code)
                                           : fmt::format("新程序被信号 {} 终止",
                                                         ran->status.signal.value_or(0)));
  }
  // The version alone on one line, as `--version` prints it, and nothing after it.
  std::string_view printed = ran->output;
  if (printed.ends_with('\n')) printed.remove_suffix(1);
  if (printed.empty()) {
    return fail(kRefusal, fmt::format("新程序没有输出版本号，而更新信息为 v{}", version));
  }
  if (printed != version) {
    return fail(kRefusal,
                fmt::format("新程序的版本为 {}，而更新信息为 v{}",
                            quoted_excerpt(to_valid_utf8(printed.substr(0, 256))), version));
  }
  return {};
}

Result<bool> install(const SelfUpdateContext& context, const LauncherUpdate& update,
                     const ProgressReporter& report, std::stop_token stop) {
  // Its workspace beside the program proves, before the download, that the place can be written.
  const Path target = installed_item(context.executable);
  Replacement replacement = TRY(Replacement::begin(context.files, context.journal, target));
  // Nothing holds the phone's tasks back while the package arrives and is checked.
  const std::string package = TRY(download(context, update, report, stop));
  TRY(verify_update_signature(context.public_key, update.signature, package));

  auto gate = TRY(context.task_activity.begin_update());
  if (!gate) return false;
  report(InstallProgress::after_download(
      package.size(), InstallStage::kInstalling,
      fmt::format("签名校验通过，正在安装 v{} 并准备重启...", update.version)));

  const Path item =
      TRY(unpack_update(context.files, package, replacement.workspace(), kMaxUnpackedBytes, stop));
  const Path program = moved(context.executable, target, item);
  if (!is_executable_file(context.files, program)) {
    return fail("更新包中没有可以替换当前程序的可执行文件，已阻止更新");
  }
  TRY(check_new_program(context, program, update.version, stop));
  TRY(replacement.hand_over(item));
  report(InstallProgress::after_download(
      package.size(), InstallStage::kDone,
      fmt::format("v{} 安装完成，正在重启启动器...", update.version)));
  std::ignore = gate->release();
  return true;
}

}  // namespace

std::optional<HandedOverUpdate> HandedOverUpdate::find(FileSystem& files, const Path& journal,
                                                       const Path& executable) {
  auto replacement = Replacement::handed_over(files, journal, ::getpid());
  if (!replacement) return std::nullopt;
  return HandedOverUpdate(std::move(*replacement), executable);
}

Path HandedOverUpdate::program() const {
  return moved(executable_, replacement_.target(), *replacement_.tried_item());
}

Path HandedOverUpdate::executable() const {
  return moved(executable_, *replacement_.tried_item(), replacement_.target());
}

Result<bool> install_pending_update(const SelfUpdateContext& context,
                                    const ProgressReporter& report, std::stop_token stop) {
  const std::unique_lock alone(context.installing, std::try_to_lock);
  if (!alone) return fail("启动器更新已在进行，请勿重复提交。");
  std::optional<FileLock> only_copy;
  if (context.copies_lock) {
    only_copy = TRY(FileLock::acquire(*context.copies_lock, deadline_after(kOtherCopyWait))
                        .context("锁定启动器更新失败: {}"));
    if (!only_copy) return fail("另一个 Orvana 正在更新，请稍后重试");
  }
  // A download that would wait for the tasks to end is not started.
  if (context.task_activity.active_tasks() > 0) return false;
  const std::optional<LauncherUpdate> update = *TRY(context.pending.lock());
  if (!update) return fail("当前已是最新版本，无需更新");
  return install(context, *update, report, std::move(stop));
}

}  // namespace orvana
