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

// A directory beside the skills that the installer is about to make, or to move a skill into. It is
// written down before that, so that whoever comes after a run that was cut short knows it for the
// installer's own, and what may be deleted from it.
struct Leftover {
  // Both in one root.
  std::string path;
  std::string target;
  Manifest contents;
  // A copy that was being made: a file that it holds may have been cut short.
  bool partial = false;

  static void fields(auto& self, auto&& field) {
    field("path", self.path);
    field("target", self.target);
    field("files", self.contents.files);
    field("directories", self.contents.directories);
    field("executable_files", self.contents.executable_files);
    field("partial", self.partial);
  }
};

// The name of a `Leftover`'s directory, made of a word such as "stage" and a random UUID.
Path leftover_path(const Path& root, std::string_view word);
bool is_leftover_name(std::string_view name);

struct RecordsFile {
  std::vector<Record> records;
  std::vector<Leftover> leftovers;
};

// Without a file there are none. One record that cannot be trusted fails them all: the file says
// what may be deleted. A leftover that cannot be trusted is passed over.
Result<RecordsFile> load_records_file(const InstallerFiles& files, const Path& records_dir);
Result<std::vector<Record>> load_records(const InstallerFiles& files, const Path& records_dir);

// After a failure the file is the old one.
Result<> save_records(const InstallerFiles& files, const Path& records_dir, RecordsFile file);

}  // namespace orvana
