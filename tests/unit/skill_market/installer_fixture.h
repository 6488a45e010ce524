/*
 * Gives the installer tests a working installer whose clock, files and directory moves they
 * control. A test stages a zip with stage(), passes the result to install() or update(), and
 * compares tree() of a directory with what it expects.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/crypto.h"
#include "skill_market/installer.h"
#include "support/faulty_file_system.h"
#include "support/results.h"
#include "support/scratch_directory.h"
#include "zip_builder.h"

namespace orvana {

// Every entry below a directory: a file's content, or "/" for a directory.
using Tree = std::map<std::string, std::string>;

// A real installer, with everything that it touches in one scratch directory.
struct InstallerRig {
  Result<PreparedInstall> prepare(const std::string& zip) {
    // Each call writes over the same package.zip. Tests hold several prepared packages at once, so
    // a package has to outlive its archive.
    scratch.write("package.zip", zip);
    return installer.prepare_archive(scratch / "package.zip", skill);
  }
  PreparedInstall stage(const std::vector<ZipItem>& items) {
    return must(prepare(build_zip(items)));
  }

  // Each takes the package's first candidate.
  Result<InstalledSkill> install(const PreparedInstall& package, const Path& root = "skills") {
    return installer.install(package.token, package.candidates.at(0).id, scratch / root, {});
  }
  Result<InstalledSkill> update(const PreparedInstall& package, const InstalledSkill& old) {
    return installer.install(package.token, package.candidates.at(0).id, old.install_root, old.id);
  }

  Tree tree(const Path& name) const {
    Tree tree;
    // Keeps a missing directory from throwing, so it gives the same empty tree as an empty one.
    std::error_code missing;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(scratch / name, missing)) {
      tree[entry.path().lexically_relative(scratch / name)] = scratch.read(entry).value_or("/");
    }
    return tree;
  }

  static constexpr char kRecords[] = "config/skill-market.json";

  ScratchDirectory scratch;
  FaultyFileSystem files;
  // The installer reads it through a callback, so a test can move the time on between two steps.
  UnixSeconds now = 1000;
  MarketSkill skill = {.identity = {SkillSource::kSkillHub, "demo", "acme"}, .name = "Demo"};
  Installer installer{files, [this] { return now; }, scratch / "config", scratch / "staging",
                      [this](const Path& from, const Path& to) -> IoResult<> {
                        // Announces the move to the faulty file system, so that it is counted and
                        // can be made to fail like the other operations.
                        TRY(files.before("rename_directory", to));
                        return rename_exclusively(from, to);
                      }};
};

class InstallerFixture : public testing::Test, protected InstallerRig {};

}  // namespace orvana
