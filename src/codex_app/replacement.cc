#include "codex_app/replacement.h"

#include "base/crypto.h"

namespace orvana {

Result<Replacement> Replacement::begin(FileSystem& files, const Path& target) {
  const Path directory = target.parent_path();
  auto staging =
      TRY(TemporaryDirectory::create(files, directory, ".orvana-install-")
              .context("无法写入安装位置，请确认当前用户有权修改该目录 ({}): {}", directory));
  return Replacement(files, target, std::move(staging));
}

Result<> Replacement::commit(const Path& item) {
  // A file is replaced in one step. A directory has to step aside first.
  const bool steps_aside = files_.is_directory(target_);
  const Path aside = workspace() / ("previous-" + random_uuid());
  if (steps_aside) TRY(files_.rename(target_, aside).context("替换应用失败 ({}): {}", target_));

  auto moved = files_.rename(item, target_).context("替换应用失败 ({}): {}", target_);
  if (moved) {
    // The new one is in place whether or not this works.
    files_.sync_directory(target_.parent_path()).ignore();
  } else if (steps_aside && !files_.rename(aside, target_)) {
    staging_.keep();
    return fail("{}；原应用保留在 {}，请手动移回原位", moved.error(), aside);
  }
  return moved;
}

}  // namespace orvana
