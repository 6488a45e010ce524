/*
 * Makes directories with unique names, removes them when their owning object goes, and sweeps up
 * those that ended processes left. The process id that `create_for_process` writes into a name is
 * read back by `process_in_name`, so that the sweep can ask whether that process still runs. In
 * the owning object, a null file system pointer means that there is nothing to remove.
 */
#include "base/temporary_directory.h"

#include <utility>

#include <unistd.h>

#include "base/crypto.h"
#include "base/text.h"

namespace orvana {
namespace {

constexpr size_t kUuidLength = 36;

// A whole number without a sign.
bool is_number(std::string_view text) {
  // `parse_unsigned` takes one leading "+", which a number in a directory name may not have.
  return !text.empty() && !text.starts_with('+') && parse_unsigned(text).has_value();
}

// The process of a name "<prefix><pid>-<rest>", if `is_rest` takes its rest.
std::optional<int64_t> process_in_name(std::string_view name, std::string_view prefix,
                                       bool (*is_rest)(std::string_view)) {
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::string_view after = name.substr(prefix.size());
  // The first dash ends the process id, so the rest may hold dashes, as a UUID does: with the
  // prefix "job-", "job-42-7" gives process 42 and the rest "7".
  const size_t dash = after.find('-');
  if (dash == std::string_view::npos || !is_number(after.substr(0, dash)) ||
      !is_rest(after.substr(dash + 1))) {
    return std::nullopt;
  }
  const uint64_t process = *parse_unsigned(after.substr(0, dash));
  // A larger value would turn negative in the cast and name a different process.
  if (process > INT64_MAX) return std::nullopt;
  return static_cast<int64_t>(process);
}

}  // namespace

IoResult<TemporaryDirectory> TemporaryDirectory::create(FileSystem& files, const Path& parent,
                                                        std::string_view prefix) {
  Path path = parent / fmt::format("{}{}", prefix, random_uuid());
  // A failure returns here, before an object exists whose destructor would remove the path.
  TRY(files.create_directory(path, Access::kOwnerOnly));
  return TemporaryDirectory(files, std::move(path));
}

IoResult<TemporaryDirectory> TemporaryDirectory::create_for_process(FileSystem& files,
                                                                    const Path& parent,
                                                                    std::string_view prefix) {
  return create(files, parent, fmt::format("{}{}-", prefix, ::getpid()));
}

// The source loses its pointer, so that its destructor leaves the directory to the new object.
TemporaryDirectory::TemporaryDirectory(TemporaryDirectory&& other) noexcept
    : files_(std::exchange(other.files_, nullptr)), path_(std::move(other.path_)) {}

TemporaryDirectory::~TemporaryDirectory() {
  if (files_) files_->remove_all(path_).ignore();
}

std::optional<int64_t> process_of_directory(std::string_view name, std::string_view prefix) {
  return process_in_name(name, prefix, [](std::string_view rest) {
    return rest.size() == kUuidLength && is_canonical_uuid(rest);
  });
}

void remove_leftover_directories(FileSystem& files, const Path& parent, std::string_view prefix,
                                 const std::function<bool(int64_t process)>& is_running) {
  const auto names = files.list(parent);
  if (!names) return;
  for (const std::string& name : *names) {
    // Also "<prefix><pid>-<number>", which a writer fills before it renames it into place.
    const auto owner = process_of_directory(name, prefix).or_else([&] {
      return process_in_name(name, prefix, is_number);
    });
    if (!owner || *owner == ::getpid() || is_running(*owner)) continue;
    // A matching name may also belong to a file or a link, which stays. An entry whose status
    // cannot be read is skipped too.
    const auto status = files.status(parent / name, Links::kKeep);
    if (status && status->kind == FileStatus::Kind::kDirectory) {
      files.remove_all(parent / name).ignore();
    }
  }
}

}  // namespace orvana
