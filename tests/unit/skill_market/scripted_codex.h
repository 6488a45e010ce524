#pragma once

#include <string>
#include <string_view>

#include "support/environment.h"
#include "support/results.h"
#include "support/scratch_directory.h"

namespace orvana {

// A `codex` that runs the shell commands of a test, first on the path, with a temporary directory
// of its own. The commands can use these:
//
//   $OUT                 the scratch directory
//   skill ROOT [STATE]   prints the entry of the skill below that directory
//   respond MEMBERS      greets, then answers the question with the message's other members
//   list MEMBERS         the same, with the other members of the project's entry
class ScriptedCodex {
 public:
  static constexpr std::string_view kListsAll =
      R"sh(list '"skills":['"$(skill "$PWD/.agents"),$(skill "$HOME/.agents"),$(skill "$CODEX_HOME")]")sh";

  ScriptedCodex() {
    std::filesystem::create_directory(scratch / "tmp");
    environment.set("TMPDIR", scratch / "tmp");
    environment.set("OUT", scratch.path());
    environment.set("PATH", fmt::format("{}:/usr/bin:/bin", scratch / "bin"));
  }

  Path path() const { return scratch / "bin/codex"; }

  void script(std::string_view server, std::string_view version = "echo codex 1") const {
    constexpr std::string_view kHelpers = R"sh(#!/bin/sh
skill() {
  printf '{"name":"%s","path":"%s","enabled":%s}' "$(ls "$1/skills")" "$1"/skills/*/SKILL.md "${2:-true}"
}
hear() { read -r line; printf '%s\n' "$line" >> "$OUT/heard"; }
respond() { hear; echo '{"id":1,"result":null,"error":null}'; hear; hear; echo "{\"id\":2,$1}"; }
list() { respond '"result":{"data":[{"cwd":"/"},{"cwd":"'"$PWD"'",'"$1}]}"; }
)sh";
    scratch.write("bin/codex", fmt::format("{}if [ \"$*\" = --version ]; then {}; exit; fi\n{}\n",
                                           kHelpers, version, server));
    must(FileSystem().set_permissions(path(), 0700));
  }

  ScratchDirectory scratch;
  ScopedEnvironment environment;
};

}  // namespace orvana
