/*
 * Builds bubblewrap namespaces from lists of hidden and shown places and checks what a child
 * inside can see and change. plan() looks at the disk and gives a value that can be compared,
 * check() tells whether a namespace can be made, and wrap() turns the options of a program into
 * ones that run it inside. The files lie in a ScratchDirectory, and some are made while the child
 * runs.
 */
#include "os/mount_namespace.h"

#include <filesystem>

#include <sys/socket.h>
#include <sys/un.h>

#include "base/descriptor.h"
#include "os/run_program.h"
#include "support/results.h"
#include "support/scratch_directory.h"
#include "support/waiting.h"

namespace orvana {
namespace {

const Path kBwrap = "/usr/bin/bwrap";

// Starts nothing itself. SSH_AUTH_SOCK is set here so that its absence inside can be put down to
// the plan.
ProcessOptions shell(const MountNamespace& isolation, const Path& directory,
                     const std::string& script) {
  return isolation.wrap({.program = "sh",
                         .arguments = {"-c", script},
                         .directory = directory,
                         .environment = {{"SSH_AUTH_SOCK", "/agent"}},
                         .output = Stream::kPipe,
                         .errors = Stream::kPipe});
}

Descriptor listening_socket(const Path& path) {
  Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{.sun_family = AF_UNIX};
  // The initializer has zeroed sun_path, and copying at most one byte less than its size keeps the
  // closing NUL.
  path.native().copy(address.sun_path, sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(socket.get(), 1), 0);
  return socket;
}

TEST(MountNamespaceTest, HidesPlacesWholeWhateverIsMadeInThemWhileTheChildRuns) {
  ScratchDirectory root;
  root.write("home/.codex/auth.json", "login");
  root.write("home/.codex/.orvana-remote/auth.json", "relay");
  root.write("dotfiles/settings/channels.json", "bot");
  root.write("home/.netrc", "machine");
  root.write("home/work/notes", "notes");
  std::filesystem::create_directories(root / "home/.codex/.orvana-remote/.orvana-backups");
  // The folder is hidden by way of this link, yet its files must be out of reach under their real
  // path as well.
  std::filesystem::create_directory_symlink(root / "dotfiles/settings", root / "home/settings");
  const Descriptor bus = listening_socket(root / "home/bus");
  const Path home = root / "home";
  // Places are nested three deep: .codex is hidden, .orvana-remote in it is shown, and
  // .orvana-backups in that is hidden again.
  const auto isolation = MountNamespace::plan(
      kBwrap, {.hidden = {home / ".codex", home / ".codex/.orvana-remote/.orvana-backups",
                          home / "settings", home / ".netrc", home / "bus", home / "missing"},
               .shown = {home / ".codex/.orvana-remote", home / "work"},
               .variables = {"SSH_AUTH_SOCK"}});
  must(isolation.check({}));

  // The changes come once the namespace stands, as a rename over a login and a first snapshot.
  const std::string script =
      "touch work/ready; until [ -e work/go ]; do sleep 0.01; done; "
      "for f in .codex/auth.json .codex/later.json .codex/.orvana-remote/auth.json "
      ".codex/.orvana-remote/.orvana-backups/official/auth.json settings/channels.json "
      "../dotfiles/settings/channels.json .netrc work/notes; do "
      "cat $f 2>/dev/null || printf -; echo; done; ls -A .codex; test -S bus || echo no-bus; "
      "echo \"${SSH_AUTH_SOCK-no-agent}\"; echo x > .codex/x 2>/dev/null || echo read-only; "
      "echo y > .codex/.orvana-remote/y";
  // The script prints a dash for a file it cannot read, and ${SSH_AUTH_SOCK-no-agent} falls back
  // when the variable is unset, not when it is empty. The "ready" and "go" files in the shown work
  // folder make it wait until the changes below are made.
  ChildProcess child = must(ChildProcess::spawn(shell(isolation, home, script)));
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(home / "work/ready"); }));
  root.write("home/.codex/auth.json.new", "new login");
  // The rename puts a new file at the path, which a cover laid over the old file alone would not
  // hide.
  std::filesystem::rename(home / ".codex/auth.json.new", home / ".codex/auth.json");
  root.write("home/.codex/later.json", "later");
  root.write("home/.codex/.orvana-remote/.orvana-backups/official/auth.json", "snapshot");
  root.write("home/work/go", "");

  std::string output;
  while (auto some = child.output().read_some({}, patiently())) output += *some;
  EXPECT_TRUE(must(child.wait({}, patiently())).is_success());
  EXPECT_EQ(output,
            "-\n-\nrelay\n-\n-\n-\n-\nnotes\n.orvana-remote\nno-bus\nno-agent\nread-only\n");
  // What is shown is the place itself, and no mount point was made for what does not exist.
  EXPECT_EQ(root.read("home/.codex/.orvana-remote/y"), "y\n");
  EXPECT_EQ(root.read("home/.codex/auth.json"), "new login");
  EXPECT_FALSE(std::filesystem::exists(home / "missing"));
}

TEST(MountNamespaceTest, APlanTellsWhenAHiddenPlaceComesOrIsReplaced) {
  ScratchDirectory root;
  const Concealment hidden{.hidden = {root / "auth.json", root / "home"}};
  const auto before = MountNamespace::plan(kBwrap, hidden);
  root.write("auth.json", "login");
  const auto created = MountNamespace::plan(kBwrap, hidden);
  EXPECT_NE(created, before);
  // An unchanged disk gives an equal plan, so a difference does tell of a change.
  EXPECT_EQ(MountNamespace::plan(kBwrap, hidden), created);
  root.write("auth.json.new", "refreshed");
  // The path stays the same, but another file now stands there, and that alone must change the
  // plan.
  std::filesystem::rename(root / "auth.json.new", root / "auth.json");
  const auto renamed = MountNamespace::plan(kBwrap, hidden);
  EXPECT_NE(renamed, created);
  root.write("home/auth.json", "login");
  const auto home = MountNamespace::plan(kBwrap, hidden);
  EXPECT_NE(home, renamed);
  // What is made inside a hidden folder stays hidden, and so needs no new plan.
  root.write("home/.orvana-backups/auth.json", "snapshot");
  EXPECT_EQ(MountNamespace::plan(kBwrap, hidden), home);
}

TEST(MountNamespaceTest, ACheckGivesTheCauseWhenNoNamespaceCanBeMade) {
  ScratchDirectory root;
  // The script prints to stderr and fails, and check() must return that text as the cause. A
  // program that does not exist prints nothing, so there the message names its path.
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
