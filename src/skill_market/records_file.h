#pragma once

#include <vector>

#include "skill_market/installer_files.h"
#include "skill_market/records.h"
#include "skill_market/skill_tree.h"

// skill-market.json, the list of the skills that were installed from here.

namespace orvana {

// An installed skill, with the rest of its manifest.
struct Record {
  InstalledSkill installed;
  RelativePaths directories;
  RelativePaths executable_files;

  Manifest record_manifest() const { return {installed.files, directories, executable_files}; }
  Path root() const { return plain_path(installed.install_root); }
  Path path() const { return plain_path(installed.install_path); }

  static void fields(auto& self, auto&& field) {
    InstalledSkill::fields(self.installed, field);
    field("directories", self.directories);
    field("executable_files", self.executable_files);
  }
};

// Without a file there are none. One record that cannot be trusted fails them all: the file says
// what may be deleted.
Result<std::vector<Record>> load_records(const InstallerFiles& files, const Path& records_dir);

// After a failure the file is the old one.
Result<> save_records(const InstallerFiles& files, const Path& records_dir,
                      std::vector<Record> records);

}  // namespace orvana
