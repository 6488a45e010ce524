/*
 * Creates the private download directory and clears away abandoned ones, both under the same
 * parent and prefix.
 */
#include "skill_market/download_directory.h"

#include "os/directories.h"

namespace orvana {
namespace {

// Shared by both functions: remove_leftovers looks for this prefix, so directories made under a
// different one would stay behind.
constexpr std::string_view kPrefix = "codex-skill-download-";

}  // namespace

Result<DownloadDirectory> DownloadDirectory::create(FileSystem& files) {
  const Path parent = system_temporary_directory(files);
  return DownloadDirectory(TRY(TemporaryDirectory::create_for_process(files, parent, kPrefix)
                                   .context("创建独立下载目录失败: {}")));
}

void DownloadDirectory::remove_leftovers(FileSystem& files,
                                         const std::function<bool(int64_t process)>& is_running) {
  remove_leftover_directories(files, system_temporary_directory(files), kPrefix, is_running);
}

}  // namespace orvana
