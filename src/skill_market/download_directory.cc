#include "skill_market/download_directory.h"

#include "os/directories.h"

namespace orvana {

Result<DownloadDirectory> DownloadDirectory::create(FileSystem& files) {
  const Path parent = system_temporary_directory(files);
  return DownloadDirectory(TRY(TemporaryDirectory::create(files, parent, "codex-skill-download-")
                                   .context("创建独立下载目录失败: {}")));
}

}  // namespace orvana
