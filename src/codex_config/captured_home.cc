#include "codex_config/captured_home.h"

#include "codex_config/auth_file.h"

namespace orvana {

std::vector<FileState> CapturedHome::states() const {
  std::vector<FileState> states;
  states.reserve(kManagedFiles.size() + kStateRecords.size());
  for (const ManagedFile file : kManagedFiles) {
    states.push_back({managed_path(path, file), contents[file]});
  }
  for (const StateRecord record : kStateRecords) {
    states.push_back({state_record_path(path, record), records[record]});
  }
  return states;
}

FileUpdate CapturedHome::update(ManagedFile file, FileContents bytes) const {
  return {managed_path(path, file), std::move(bytes), kManagedFileAccess[file]};
}

FileUpdate CapturedHome::update(StateRecord record, FileContents bytes) const {
  return {state_record_path(path, record), std::move(bytes), Access::kOwnerOnly};
}

Result<ManagedContents> read_managed_files(FileSystem& files, const Path& directory) {
  ManagedContents contents;
  for (const ManagedFile file : kManagedFiles) {
    contents[file] = TRY(read_optional_file(files, managed_path(directory, file)));
  }
  return contents;
}

Result<CapturedHome> capture_managed_files(const CodexContext& context, const Path& home) {
  CapturedHome captured{.path = home};
  captured.contents = TRY(read_managed_files(context.files, home));
  hold_auth_secrets(context, captured.contents);
  for (const StateRecord record : kStateRecords) {
    captured.records[record] =
        TRY(read_optional_file(context.files, state_record_path(home, record)));
  }
  return captured;
}

Result<CapturedHome> create_and_capture_home(const CodexContext& context, const Path& home) {
  TRY(context.files.create_directories(home, Access::kOwnerOnly)
          .context("创建 CODEX_HOME 目录失败 ({}): {}", home));
  return capture_managed_files(context, home);
}

void hold_auth_secrets(const CodexContext& context, const ManagedContents& contents) {
  AuthFile(contents[kAuthFile], context.secrets);
}

}  // namespace orvana
