#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/guarded.h"
#include "skill_market/probe_workspace.h"

namespace orvana {

struct CodexSkillProbe {
  // Also after a failure, if it had been read by then.
  std::optional<std::string> version;
  Result<std::vector<SkillRoot>> roots;
};

struct SkillProbeTimes {
  Duration version_step = std::chrono::seconds(20);
  Duration whole_probe = std::chrono::seconds(35);
  Duration cache_lifetime = std::chrono::seconds(60);
};

// Asks the installed `codex` which directories it really scans for skills, by running it in a
// workspace of its own. No process or file outlives a call. Any number of threads may call at once.
class SkillProbe {
 public:
  explicit SkillProbe(FileSystem& files, SkillProbeTimes times = {})
      : files_(files), times_(times) {}

  // The version is read every time. The last roots found are reused for a while, as long as the
  // tool's path and version are the same.
  CodexSkillProbe inspect_cli(const Path& cli, std::stop_token stop);

 private:
  struct CachedProbe {
    Path cli;
    std::string version;
    std::vector<SkillRoot> roots;
    Deadline expiry;
  };

  Result<std::vector<SkillRoot>> find_roots(const Path& cli, std::optional<std::string>& version,
                                            std::stop_token stop);
  std::optional<std::vector<SkillRoot>> cached_roots(const Path& cli, const std::string& version);

  FileSystem& files_;
  const SkillProbeTimes times_;
  // A broken lock only turns the cache off, so nobody reads its message.
  Guarded<std::optional<CachedProbe>> cache_{""};
};

}  // namespace orvana
