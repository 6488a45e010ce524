#pragma once

#include <vector>

#include "base/result.h"
#include "codex_config/context.h"
#include "codex_config/layout.h"
#include "codex_config/transaction.h"

namespace orvana {

// A home's managed files and state records, read once under the write lock. A writer decides
// everything from these bytes, and its transaction makes sure that they still hold.
struct CapturedHome {
  Path path;
  ManagedContents contents;
  PerStateRecord<FileContents> records;

  std::vector<FileState> states() const;
  // Without contents the step removes the file.
  FileUpdate update(ManagedFile file, FileContents bytes) const;
  FileUpdate update(StateRecord record, FileContents bytes) const;
};

// `directory` is a home or a snapshot of one.
Result<ManagedContents> read_managed_files(FileSystem& files, const Path& directory);

// The secrets of its auth.json are held by the context's filter, as they are read.
Result<CapturedHome> capture_managed_files(const CodexContext& context, const Path& home);
Result<CapturedHome> create_and_capture_home(const CodexContext& context, const Path& home);
void hold_auth_secrets(const CodexContext& context, const ManagedContents& contents);

}  // namespace orvana
