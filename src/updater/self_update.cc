#include "updater/self_update.h"

#include <tuple>

#include "codex_app/replacement.h"
#include "os/directories.h"
#include "updater/archive.h"
#include "updater/signature.h"

namespace orvana {
namespace {

constexpr uint64_t kMaxPackageBytes = 256 << 20;
constexpr uint64_t kMaxUnpackedBytes = 1 << 30;

Path installed_item(const Path& executable) {
  Path bundle = executable.parent_path().parent_path().parent_path();
  const bool is_in_bundle =
      bundle.extension() == ".app" && executable.parent_path() == bundle / "Contents/MacOS";
  return is_in_bundle ? bundle : executable;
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

Result<> install(const SelfUpdateContext& context, const LauncherUpdate& update,
                 const ProgressReporter& report, std::stop_token stop) {
  const Path target = installed_item(context.executable);
  Replacement replacement = TRY(Replacement::begin(context.files, target));
  const std::string package = TRY(download(context, update, report, stop));
  TRY(verify_update_signature(context.public_key, update.signature, package));
  report(InstallProgress::after_download(
      package.size(), InstallStage::kInstalling,
      fmt::format("签名校验通过，正在安装 v{} 并准备重启...", update.version)));

  const Path item =
      TRY(unpack_update(context.files, package, replacement.workspace(), kMaxUnpackedBytes, stop));
  const Path program =
      target == context.executable ? item : item / context.executable.lexically_relative(target);
  if (!is_executable_file(context.files, program)) {
    return fail("更新包中没有可以替换当前程序的可执行文件，已阻止更新");
  }
  TRY(replacement.commit(item));
  report(InstallProgress::after_download(
      package.size(), InstallStage::kDone,
      fmt::format("v{} 安装完成，正在重启启动器...", update.version)));
  return {};
}

}  // namespace

Result<bool> install_pending_update(const SelfUpdateContext& context,
                                    const ProgressReporter& report, std::stop_token stop) {
  auto gate = TRY(context.task_activity.begin_update());
  if (!gate) return false;
  const std::optional<LauncherUpdate> update = *TRY(context.pending.lock());
  if (!update) return fail("当前已是最新版本，无需更新");
  TRY(install(context, *update, report, std::move(stop)));
  std::ignore = gate->release();
  return true;
}

}  // namespace orvana
