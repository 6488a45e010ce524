#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvana {

enum class InstallStage { kDownloading, kVerifying, kInstalling, kDone };

constexpr auto enum_names(InstallStage) {
  return std::array<std::string_view, 4>{"downloading", "verifying", "installing", "done"};
}

// How far an install of Codex, or of this application's update, has come.
struct InstallProgress {
  InstallStage stage = InstallStage::kDownloading;
  // Of the download; 0 throughout one whose size is unknown, and 100 in the later stages.
  uint32_t percent = 0;
  uint64_t downloaded_bytes = 0;
  std::optional<uint64_t> total_bytes;
  std::string message;

  // A stage that follows the download of that many bytes.
  static InstallProgress after_download(uint64_t bytes, InstallStage stage, std::string message) {
    return {stage, 100, bytes, bytes, std::move(message)};
  }

  static void fields(auto& self, auto&& field) {
    field("stage", self.stage);
    field("percent", self.percent);
    field("downloaded_bytes", self.downloaded_bytes);
    field("total_bytes", self.total_bytes);
    field("message", self.message);
  }
};

// Called on the thread that installs.
using ProgressReporter = std::function<void(const InstallProgress&)>;

}  // namespace orvana
