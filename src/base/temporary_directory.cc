#include "base/temporary_directory.h"

#include <utility>

#include <unistd.h>

#include "base/crypto.h"
#include "base/text.h"

namespace orvana {
namespace {

constexpr size_t kUuidLength = 36;

// The process of a directory named "<prefix><pid>-<number>", which a writer fills before it
// renames it into place.
std::optional<int64_t> process_of_numbered_directory(std::string_view name,
                                                     std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  const auto numbers = split(name.substr(prefix.size()), '-');
  const auto process = numbers.size() == 2 ? parse_unsigned(numbers[0]) : std::nullopt;
  if (!process || !parse_unsigned(numbers[1]) || *process > INT64_MAX) return std::nullopt;
  return static_cast<int64_t>(*process);
}

}  // namespace

IoResult<TemporaryDirectory> TemporaryDirectory::create(FileSystem& files, const Path& parent,
                                                        std::string_view prefix) {
  Path path = parent / fmt::format("{}{}", prefix, random_uuid());
  TRY(files.create_directory(path, Access::kOwnerOnly));
  return TemporaryDirectory(files, std::move(path));
}

IoResult<TemporaryDirectory> TemporaryDirectory::create_for_process(FileSystem& files,
                                                                    const Path& parent,
                                                                    std::string_view prefix) {
  return create(files, parent, fmt::format("{}{}-", prefix, ::getpid()));
}

TemporaryDirectory::TemporaryDirectory(TemporaryDirectory&& other) noexcept
    : files_(std::exchange(other.files_, nullptr)), path_(std::move(other.path_)) {}

TemporaryDirectory::~TemporaryDirectory() {
  if (files_) files_->remove_all(path_).ignore();
}

std::optional<int64_t> process_of_directory(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() < prefix.size() + kUuidLength + 2) {
    return std::nullopt;
  }
  const std::string_view uuid = name.substr(name.size() - kUuidLength);
  const std::string_view number =
      name.substr(prefix.size(), name.size() - prefix.size() - kUuidLength - 1);
  if (name[name.size() - kUuidLength - 1] != '-' || !is_canonical_uuid(uuid) ||
      number.starts_with('+')) {
    return std::nullopt;
  }
  const auto process = parse_unsigned(number);
  if (!process || *process > INT64_MAX) return std::nullopt;
  return static_cast<int64_t>(*process);
}

void remove_leftover_directories(FileSystem& files, const Path& parent, std::string_view prefix,
                                 const std::function<bool(int64_t process)>& is_running) {
  const auto names = files.list(parent);
  if (!names) return;
  for (const std::string& name : *names) {
    const auto owner = process_of_directory(name, prefix).or_else([&] {
      return process_of_numbered_directory(name, prefix);
    });
    if (!owner || *owner == ::getpid() || is_running(*owner)) continue;
    const auto status = files.status(parent / name, Links::kKeep);
    if (status && status->kind == FileStatus::Kind::kDirectory) {
      files.remove_all(parent / name).ignore();
    }
  }
}

}  // namespace orvana
