#pragma once

#include <string>
#include <vector>

#include "base/json.h"
#include "base/temporary_directory.h"
#include "os/child_process.h"

namespace orvana {

// The kinds of directory in which Codex may look for skills.
enum class SkillRoot { kCodexHome, kUser, kProject };

// A throw-away Codex home, user home and project, each with a skill of a name never seen before.
// It is removed with the object.
class ProbeWorkspace {
 public:
  static Result<ProbeWorkspace> create(FileSystem& files);

  Path project() const { return root_ / "project"; }
  // Runs the program in the project, where it finds nothing of the user's state or keys. Only its
  // output is a pipe.
  ProcessOptions command(const Path& program, std::vector<std::string> arguments) const;
  // The roots whose skill is in this result of `skills/list`, in the order of their kinds.
  Result<std::vector<SkillRoot>> discovered_roots(const Json& listing) const;
  // Removes it now, for a caller who reports a failure.
  Result<> remove() const;

 private:
  struct ProbeSkill {
    SkillRoot kind;
    std::string name;
    // Of its SKILL.md, canonical.
    Path path;
  };

  ProbeWorkspace(FileSystem& files, TemporaryDirectory directory, Path root);

  Result<> plant(SkillRoot kind, std::string_view label, const Path& skills_directory);
  bool leads_to(const Json& entry, std::string_view key, const Path& path) const;
  bool is_own_error(const Json& error) const;

  FileSystem& files_;
  TemporaryDirectory directory_;
  // Canonical.
  Path root_;
  std::vector<ProbeSkill> probes_;
};

}  // namespace orvana
