#pragma once

#include <map>
#include <optional>
#include <string>

#include "base/temporary_directory.h"
#include "skill_market/installer_files.h"
#include "skill_market/records.h"
#include "skill_market/skill_tree.h"

namespace orvana {

// A directory of a staged package that holds a SKILL.md.
struct Candidate {
  SkillCandidate summary;
  Path source_dir;
  // Without the `nested` directories, which are other candidates.
  Manifest source_manifest;
  RelativePaths nested;
};

// An unpacked package, whose directory goes with it.
struct Prepared {
  PreparedInstall prepared_install;
  Path package_dir;
  std::optional<TemporaryDirectory> owned;
  // By id: the SHA-256 of the path of its SKILL.md, less a folder that wraps the whole package.
  std::map<std::string, Candidate> candidates;
  Manifest package_manifest;
};

// Unpacks the archive into a new directory below `staging_root`, of which a failure leaves nothing.
// Its name tells the process that made it, for `remove_staged_leftovers`.
Result<Prepared> stage_package(const InstallerFiles& files, const Path& staging_root,
                               const Path& archive, MarketSkill skill);

// Removes the packages that processes which have ended left in `staging_root`.
void remove_staged_leftovers(const InstallerFiles& files, const Path& staging_root,
                             const std::function<bool(int64_t process)>& is_running);

// The package's candidate of that id, provided that its files are still as they were unpacked.
Result<const Candidate*> selected(const InstallerFiles& files, const Prepared& package,
                                  const std::string& candidate_id);

}  // namespace orvana
