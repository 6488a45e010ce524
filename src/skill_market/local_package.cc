/*
 * Turns a ZIP sent as base64 text into a prepared install. The text's length and the file name's
 * ending are checked before anything is decoded; the bytes then go to a temporary archive, which
 * the installer reads. The local that holds the download directory keeps it alive through that
 * call.
 */
#include "skill_market/local_package.h"

#include "base/crypto.h"
#include "base/encoding.h"
#include "base/text.h"
#include "skill_market/download_directory.h"

namespace orvana {
namespace {

// Base64 makes 4 characters of each 3 bytes begun: (33554432 + 2) / 3 * 4 = 44739244.
constexpr size_t kMaxBase64Length = (kMaxPackageBytes + 2) / 3 * 4;

auto too_large() {
  return fail("本地 ZIP 超过 32 MiB 大小限制");
}

// The decoded bytes are gone again by the time that the installer reads its own.
Result<DownloadDirectory> save_copy(FileSystem& files, std::string_view data_base64) {
  const auto bytes = base64_decode(data_base64);
  if (!bytes) return fail("读取本地 ZIP 内容失败");
  // The length check alone is not exact, as 44739244 characters without padding hold 33554433
  // bytes, one too many.
  if (bytes->size() > kMaxPackageBytes) return too_large();

  DownloadDirectory directory = TRY(DownloadDirectory::create(files));
  const auto write = [&]() -> IoResult<> {
    return TRY(files.create_file(directory.archive(), Access::kOwnerOnly)).append(*bytes);
  };
  TRY(write().context("保存本地 ZIP 临时副本失败: {}"));
  return directory;
}

}  // namespace

Result<PreparedInstall> prepare_local_package(FileSystem& files, SkillMarketState& market,
                                              std::string_view file_name,
                                              std::string_view data_base64) {
  if (data_base64.size() > kMaxBase64Length) return too_large();
  if (!to_ascii_lower(file_name).ends_with(".zip")) return fail("请选择 .zip 格式的技能安装包");

  const DownloadDirectory copy = TRY(save_copy(files, data_base64));
  const MarketSkill skill = {
      .identity = {.source = SkillSource::kLocalZip, .remote_id = random_uuid()},
      .name = Path(file_name).filename()};
  return market.storage(
      [&](Installer& installer) { return installer.prepare_archive(copy.archive(), skill); });
}

}  // namespace orvana
