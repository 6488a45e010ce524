#pragma once

#include <exception>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/clock.h"
#include "base/guarded.h"
#include "skill_market/installer_files.h"
#include "skill_market/records.h"
#include "skill_market/records_file.h"
#include "skill_market/staging.h"

namespace orvana {

// Owns the staged packages, the installed skills' directories and their records. It replaces or
// deletes only what is still exactly as it wrote it. One thread at a time: see `SkillMarketState`.
class Installer {
 public:
  // Touches no file but to resolve `own_folders` (see `InstallerFiles`). The two directories are
  // created when they are first needed.
  Installer(FileSystem& files, Clock clock, Path records_dir, Path staging_root,
            ExclusiveRename rename = rename_exclusively, const std::vector<Path>& own_folders = {});

  // In the order of the records file, each with the state that its directory has now.
  Result<std::vector<InstalledSkill>> list() const;

  // Checks and unpacks a ZIP file, which is only read, and finds the skills in it. The package
  // stays staged until it is discarded. A ModelScope skill is answered with the archive's revision.
  Result<PreparedInstall> prepare_archive(const Path& archive, MarketSkill skill);
  // The candidate's SKILL.md.
  Result<std::string> read_candidate(const std::string& token,
                                     const std::string& candidate_id) const;
  // After a failure the package is still staged. A package that is never discarded goes with the
  // installer.
  Result<> discard(const std::string& token);
  // Removes the packages that processes which have ended left staged.
  void remove_leftovers_of_earlier_runs(const std::function<bool(int64_t process)>& is_running);

  // Copies a candidate into `target`, which a first install creates if need be. With `update_id` it
  // replaces that installed skill, whose root `target` must be. After a failure everything is as it
  // was, or else the message says where the directories are.
  Result<InstalledSkill> install(const std::string& token, const std::string& candidate_id,
                                 const Path& target, const std::optional<std::string>& update_id);
  // A skill whose directory is gone is only forgotten.
  Result<> uninstall(const std::string& id);
  // Whether the candidate's content differs from the installed skill's. Fails where an update
  // would.
  Result<bool> update_available(const std::string& token, const std::string& candidate_id,
                                const std::string& installed_id) const;

 private:
  Result<const Prepared*> lookup(const std::string& token) const;
  // The records, once what a run that was cut short left behind has been seen to.
  Result<RecordsFile> recovered_records() const;

  InstallerFiles files_;
  Clock clock_;
  Path records_dir_;
  Path staging_root_;
  // By token.
  std::map<std::string, Prepared> prepared_;
};

// The application's one installer, which any thread may reach through `storage`.
class SkillMarketState {
 public:
  explicit SkillMarketState(Installer installer)
      : installer_("技能安装器正在恢复，请重启启动器", std::move(installer)) {}

  // Calls `work` with the installer to itself, on this thread, and answers the `Result` that it
  // answers. An exception becomes a message, and every later call fails. No network work in here.
  template <typename Work>
  std::invoke_result_t<Work&, Installer&> storage(Work work) {
    try {
      const auto installer = TRY(installer_.lock());
      return work(*installer);
    } catch (const std::exception& error) {
      return fail("技能文件操作未完成: {}", error.what());
    }
  }

 private:
  Guarded<Installer> installer_;
};

}  // namespace orvana
