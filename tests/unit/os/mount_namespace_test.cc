#include "os/mount_namespace.h"

#include <filesystem>

#include "os/run_program.h"
#include "support/results.h"
#include "support/scratch_directory.h"
#include "support/waiting.h"

namespace orvana {
namespace {

const Path kBwrap = "/usr/bin/bwrap";

// What a shell inside the namespace prints.
std::string seen_inside(const MountNamespace& isolation, const std::string& script) {
  const ProcessOptions options = isolation.wrap({.program = "sh", .arguments = {"-c", script}});
  const ProgramOutput ran = must(run_program(options, {}, patiently()));
  EXPECT_TRUE(ran.status.is_success()) << ran.errors;
  return ran.output;
}

TEST(MountNamespaceTest, HidesFilesFoldersAndWhatLinksLeadTo) {
  ScratchDirectory root;
  root.write("home/.codex/auth.json", "login");
  root.write("home/backups/snapshot/auth.json", "snapshot");
  root.write("dotfiles/settings/channels.json", "bot");
  root.write("home/work/notes", "notes");
  std::filesystem::create_directory_symlink(root / "dotfiles/settings", root / "home/settings");
  const auto isolation = MountNamespace::plan(
      kBwrap, std::vector<Path>{root / "home/.codex/auth.json", root / "home/backups",
                                root / "home/backups/snapshot/auth.json", root / "home/settings",
                                root / "home/missing/auth.json"});
  must(isolation.check({}));

  const std::string script = fmt::format(
      "cd {}; for f in home/.codex/auth.json home/backups/snapshot/auth.json "
      "dotfiles/settings/channels.json home/settings/channels.json home/work/notes; do "
      "cat $f 2>/dev/null || printf -; echo; done; ls -A home/backups dotfiles/settings; "
      "echo x > home/backups/new 2>/dev/null || echo read-only",
      root.path().native());
  EXPECT_EQ(seen_inside(isolation, script),
            "-\n-\n-\n-\nnotes\ndotfiles/settings:\n\nhome/backups:\nread-only\n");
  // Outside, all stays as it was, and no mount point was made for what does not exist.
  EXPECT_EQ(root.read("home/.codex/auth.json"), "login");
  EXPECT_FALSE(std::filesystem::exists(root / "home/missing"));
}

TEST(MountNamespaceTest, APlanTellsWhenAHiddenPathComesOrIsReplaced) {
  ScratchDirectory root;
  const std::vector<Path> hidden{root / "auth.json"};
  const auto before = MountNamespace::plan(kBwrap, hidden);
  root.write("auth.json", "login");
  const auto created = MountNamespace::plan(kBwrap, hidden);
  EXPECT_NE(created, before);
  EXPECT_EQ(MountNamespace::plan(kBwrap, hidden), created);
  root.write("auth.json.new", "refreshed");
  std::filesystem::rename(root / "auth.json.new", root / "auth.json");
  EXPECT_NE(MountNamespace::plan(kBwrap, hidden), created);
}

TEST(MountNamespaceTest, ACheckGivesTheCauseWhenNoNamespaceCanBeMade) {
  ScratchDirectory root;
  root.write("bwrap",
             "#!/bin/sh\necho 'bwrap: setting up uid map: Permission denied' >&2\nexit 1\n");
  std::filesystem::permissions(root / "bwrap", std::filesystem::perms::owner_all);
  for (const auto& [bwrap, cause] : {
           std::pair{root / "bwrap", std::string("bwrap: setting up uid map: Permission denied")},
           std::pair{root / "none", fmt::format("未找到 bubblewrap（{}）", root / "none")},
       }) {
    EXPECT_EQ(MountNamespace::plan(bwrap, {}).check({}).error(), cause);
  }
}

}  // namespace
}  // namespace orvana
