#pragma once

#include <string_view>

#include "remote_artifact/workspace_paths.h"
#include "support/faulty_file_system.h"
#include "support/results.h"
#include "support/scratch_directory.h"
#include "support/test_product.h"

namespace orvana {

// A user's home with the workspace "work" in it. Names are relative to the workspace.
class WorkspaceTest : public testing::Test {
 protected:
  WorkspaceTest() { must(files_.create_directories(workspace_)); }

  void write(const Path& name, std::string_view bytes = "x") const {
    scratch_.write("work" / name, bytes);
  }
  void link(const Path& name, const Path& target) const {
    std::filesystem::create_symlink(target, workspace_ / name);
  }
  Result<WorkspaceFile> resolve(std::string_view text) const {
    return resolve_file_in_workspace(context_, workspace_, text);
  }

  ScratchDirectory scratch_;
  FaultyFileSystem files_;
  const Product product_ = test_product();
  const Path home_ = must(files_.canonical(scratch_.path()));
  const Path workspace_ = home_ / "work";
  SecretFilter secrets_{"sk-"};
  CodexContext context_{files_, product_, unix_timestamp_secs, home_, secrets_};
};

}  // namespace orvana
