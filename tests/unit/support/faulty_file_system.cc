/*
 * Each override asks `before` first and calls the real FileSystem method only if that gives no
 * error, so a refused operation usually leaves the disk untouched. `write` and `create_file`
 * differ: they do part of the work even when they are to fail, as a full disk or a crash would.
 * `fail_operation` installs a counting hook, and `before` is the single place that consults the
 * hook and records a failure.
 */
#include "support/faulty_file_system.h"

namespace orvana {

void FaultyFileSystem::fail_operation(size_t number) {
  // Cleared here alone, so a test that sets `should_fail` itself keeps the earlier answer.
  has_failed_ = false;
  // The lambda counts down its own copy. With 2, the calls see 2, 1 and 0, so the third fails; the
  // unsigned counter then wraps to its largest value, and the calls after it pass.
  should_fail = [number](std::string_view, const Path&) mutable { return number-- == 0; };
}

IoResult<> FaultyFileSystem::before(std::string_view operation, const Path& path) {
  // An empty std::function throws when called, so having no hook is checked first and means
  // success.
  if (!should_fail || !should_fail(operation, path)) return {};
  has_failed_ = true;
  return std::unexpected(std::make_error_code(std::errc::io_error));
}

IoResult<FileStatus> FaultyFileSystem::status(const Path& path, Links links) {
  TRY(before("status", path));
  return FileSystem::status(path, links);
}

IoResult<std::string> FaultyFileSystem::read_prefix(const Path& path, size_t limit, Links links) {
  TRY(before("read", path));
  return FileSystem::read_prefix(path, limit, links);
}

IoResult<std::vector<std::string>> FaultyFileSystem::list(const Path& directory) {
  TRY(before("list", directory));
  return FileSystem::list(directory);
}

IoResult<DirectoryReader> FaultyFileSystem::open_directory(const Path& directory) {
  TRY(before("open_directory", directory));
  return FileSystem::open_directory(directory);
}

IoResult<Path> FaultyFileSystem::canonical(const Path& path) {
  TRY(before("canonical", path));
  return FileSystem::canonical(path);
}

IoResult<> FaultyFileSystem::write(const Path& path, std::string_view bytes, Access access) {
  // The outcome is kept rather than returned at once, since the bytes must be cut first: a failing
  // write of "hello" leaves "he". An error from the real write takes precedence over the injected
  // one.
  const auto allowed = before("write", path);
  TRY(FileSystem::write(path, allowed ? bytes : bytes.substr(0, bytes.size() / 2), access));
  return allowed;
}

IoResult<OutputFile> FaultyFileSystem::create_file(const Path& path, Access access) {
  TRY(before("create_file", path));
  OutputFile file = TRY(FileSystem::create_file(path, access));
  // By now the file exists on disk. A failure here still returns success, with an output file on
  // an empty descriptor, so the caller meets the fault only when it uses the file.
  return before("append", path) ? std::move(file) : OutputFile(Descriptor());
}

IoResult<> FaultyFileSystem::create_link(const Path& path, const Path& target) {
  TRY(before("create_link", path));
  return FileSystem::create_link(path, target);
}

IoResult<> FaultyFileSystem::set_permissions(const Path& path, mode_t permissions) {
  TRY(before("set_permissions", path));
  return FileSystem::set_permissions(path, permissions);
}

IoResult<> FaultyFileSystem::rename(const Path& from, const Path& to) {
  TRY(before("rename", to));
  return FileSystem::rename(from, to);
}

IoResult<> FaultyFileSystem::sync_directory(const Path& directory) {
  TRY(before("sync_directory", directory));
  return FileSystem::sync_directory(directory);
}

IoResult<> FaultyFileSystem::create_directory(const Path& path, Access access) {
  TRY(before("create_directory", path));
  return FileSystem::create_directory(path, access);
}

IoResult<> FaultyFileSystem::create_directories(const Path& path, Access access) {
  TRY(before("create_directories", path));
  return FileSystem::create_directories(path, access);
}

IoResult<> FaultyFileSystem::remove_file(const Path& path) {
  TRY(before("remove_file", path));
  return FileSystem::remove_file(path);
}

IoResult<> FaultyFileSystem::remove_directory(const Path& path) {
  TRY(before("remove_directory", path));
  return FileSystem::remove_directory(path);
}

IoResult<> FaultyFileSystem::remove_all(const Path& path) {
  TRY(before("remove_all", path));
  return FileSystem::remove_all(path);
}

}  // namespace orvana
