#pragma once

#include <functional>
#include <string_view>

#include "base/file_system.h"

namespace orvana {

// The real file system, with a hook before every operation.
class FaultyFileSystem : public FileSystem {
 public:
  // Gets the method's name and its path (a rename's target). True fails the operation with an I/O
  // error; a write that fails leaves half of its bytes behind. A created file is asked about twice:
  // as "create_file", and as "append" for all that will be written to it.
  std::function<bool(std::string_view operation, const Path& path)> should_fail;

  // Fails only the operation with this number, counting from 0 as of now. The usual loop raises
  // the number until `has_failed` stays false.
  void fail_operation(size_t number);
  bool has_failed() const { return has_failed_; }

  IoResult<FileStatus> status(const Path& path, Links links) override;
  IoResult<std::string> read_prefix(const Path& path, size_t limit, Links links) override;
  using FileSystem::read_prefix;
  IoResult<std::vector<std::string>> list(const Path& directory) override;
  IoResult<DirectoryReader> open_directory(const Path& directory) override;
  IoResult<Path> canonical(const Path& path) override;
  IoResult<> write(const Path& path, std::string_view bytes, Access access) override;
  IoResult<OutputFile> create_file(const Path& path, Access access) override;
  IoResult<> create_link(const Path& path, const Path& target) override;
  IoResult<> set_permissions(const Path& path, mode_t permissions) override;
  IoResult<> rename(const Path& from, const Path& to) override;
  IoResult<> sync_directory(const Path& directory) override;
  IoResult<> create_directory(const Path& path, Access access) override;
  IoResult<> create_directories(const Path& path, Access access) override;
  using FileSystem::create_directories;
  IoResult<> remove_file(const Path& path) override;
  IoResult<> remove_directory(const Path& path) override;
  IoResult<> remove_all(const Path& path) override;

  // The hook itself, for an operation that is no method of a file system.
  IoResult<> before(std::string_view operation, const Path& path);

 private:
  bool has_failed_ = false;
};

}  // namespace orvana
