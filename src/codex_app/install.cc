#include "codex_app/install.h"

#include "base/crypto.h"
#include "base/text.h"
#include "codex_app/bundle.h"
#include "codex_app/installation.h"
#include "codex_app/replacement.h"
#include "codex_app/system_tools.h"

namespace orvana {
namespace {

constexpr uint64_t kMaxPackageBytes = uint64_t{4} << 30;

Result<std::string> expected_digest(const std::optional<std::string>& listed) {
  constexpr std::string_view kPrefix = "sha256:";
  std::string text = to_ascii_lower(trim(listed.value_or("")));
  if (text.starts_with(kPrefix)) text.erase(0, kPrefix.size());
  if (normalize_sha256(text) == text) return text;
  return fail("镜像清单缺少有效的 SHA-256，已阻止安装。请重新检查镜像清单。");
}

bool is_codex_bundle(const CodexContext& context, const Path& bundle) {
  return read_bundle_info(context.files, bundle).identifier ==
         context.product.codex_bundle_identifier;
}

// One install, whose request has been checked. Its package goes away with it.
class Installer {
 public:
  Installer(const CodexContext& context, const InstallRequest& request, const SystemTools& tools,
            std::string digest, std::stop_token stop)
      : context_(context),
        files_(context.files),
        request_(request),
        tools_(tools),
        digest_(std::move(digest)),
        package_(request.cache_directory / fmt::format("codex-{}.dmg", digest_)),
        stop_(std::move(stop)) {}
  Installer(const Installer&) = delete;
  ~Installer() { files_.remove_file(package_).ignore(); }

  // The size of the package.
  Result<uint64_t> download(const Url& url, const ProgressReporter& report) {
    // Between its check and its install, nobody else may put another package in its place.
    TRY(files_.create_directories(request_.cache_directory, Access::kOwnerOnly)
            .context("创建下载缓存目录失败: {}"));
    remove_old_packages();

    OutputFile file =
        TRY(files_.create_file(package_, Access::kOwnerOnly).context("创建下载临时文件失败: {}"));
    Sha256 hash;
    const auto store = [&](std::string_view piece) {
      hash.add(piece);
      return file.append(piece).context("写入下载缓存失败: {}");
    };
    const auto tell = [&](InstallProgress progress) {
      progress.message = progress.total_bytes
                             ? fmt::format("正在下载官方 Codex 安装包（{}%）...", progress.percent)
                             : "正在下载官方 Codex 安装包...";
      report(progress);
    };
    // A package that is longer than the mirror lists is not the one it lists.
    const uint64_t limit = std::min(kMaxPackageBytes, request_.bytes.value_or(kMaxPackageBytes));
    const PackageDownload download{url, limit, store, tell};
    const uint64_t bytes = TRY(download_package(request_.settings, download, stop_));

    report(InstallProgress::after_download(bytes, InstallStage::kVerifying, "正在校验 SHA-256..."));
    if (const std::string actual = std::move(hash).finish_hex(); actual != digest_) {
      return fail("安装包 SHA-256 校验未通过（预期 {}，实际 {}），已自动删除损坏文件", digest_,
                  actual);
    }
    // Not flushed to the disk: the install that follows reads it through the page cache and then
    // deletes it, and a cut before then only means a new download.
    return bytes;
  }

  Result<Path> install() {
    const auto volume =
        TRY(NotedWorkspace::create(files_, request_.journal, request_.cache_directory,
                                   NotedWorkspace::Kind::kMount, "下载缓存目录")
                .context("挂载安装镜像失败: {}"));
    Path place;
    TRY(tools_.with_image(package_, volume.path(), stop_, [&]() -> Result<> {
      const Path bundle = TRY(find_bundle(volume.path()));
      TRY(tools_.verify_codex_signature(bundle, stop_));
      place = TRY(choose_place(bundle.filename()));
      Replacement replacement = TRY(Replacement::begin(files_, request_.journal, place));
      const Path copy = replacement.workspace() / bundle.filename();
      TRY(tools_.copy_bundle(bundle, copy, stop_));
      return replacement.commit(copy);
    }));
    return place;
  }

 private:
  // A run that was killed leaves its package behind.
  void remove_old_packages() const {
    const auto names = files_.list(request_.cache_directory);
    if (!names) return;
    for (const std::string& name : *names) {
      if (name.ends_with(".dmg")) files_.remove_file(request_.cache_directory / name).ignore();
    }
  }

  Result<Path> find_bundle(const Path& volume) const {
    for (const std::string& name : TRY(files_.list(volume).context("读取安装镜像失败: {}"))) {
      // A link would lead to something that is not part of the package.
      const auto status = files_.status(volume / name, Links::kKeep);
      if (name.ends_with(".app") && status && status->kind == FileStatus::Kind::kDirectory &&
          is_codex_bundle(context_, volume / name)) {
        return volume / name;
      }
    }
    return fail("安装镜像中未找到官方 Codex 应用，已阻止安装");
  }

  Result<Path> choose_place(const Path& name) const {
    // The custom path may name some other app, while Codex lies in one of the usual places.
    for (const auto& custom : {request_.custom_app_path, std::optional<std::string>()}) {
      const auto installed = detect_codex_installation(context_, custom);
      if (installed.bundle_identifier == context_.product.codex_bundle_identifier) {
        return files_.canonical(*installed.app_path).context("读取已安装的 Codex 失败: {}");
      }
    }
    const Path directory = context_.product.applications_dir;
    TRY(files_.create_directories(directory).context("创建应用目录失败 ({}): {}", directory));
    Path place = directory / name;
    if (is_not_found(files_.status(place, Links::kKeep)) || is_codex_bundle(context_, place)) {
      return place;
    }
    return fail("{} 已存在且不是官方 Codex，未覆盖；请将它移走或改名后重试", place);
  }

  const CodexContext& context_;
  FileSystem& files_;
  const InstallRequest& request_;
  const SystemTools& tools_;
  const std::string digest_;
  const Path package_;
  const std::stop_token stop_;
};

}  // namespace

Result<Path> install_release(const CodexContext& context, const InstallRequest& request,
                             const ProgressReporter& report, std::stop_token stop) {
  std::string digest = TRY(expected_digest(request.sha256));
  if (!equals_ignoring_ascii_case(trim(request.format), "dmg")) {
    return fail("不支持的安装包格式：{}（仅支持 dmg）", quoted_excerpt(request.format));
  }
  const Url url = TRY(parse_package_url(request.url));
  const SystemTools tools = TRY(SystemTools::find(context.files, context.product));

  Installer installer(context, request, tools, std::move(digest), std::move(stop));
  const uint64_t bytes = TRY(installer.download(url, report));
  report(InstallProgress::after_download(bytes, InstallStage::kInstalling,
                                         "正在校验代码签名并安装官方 Codex..."));
  Path place = TRY(installer.install());
  report(InstallProgress::after_download(bytes, InstallStage::kDone, "官方 Codex 安装完成"));
  return place;
}

}  // namespace orvana
