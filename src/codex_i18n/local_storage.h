#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/file_system.h"

namespace leveldb {
class DB;
class Logger;
}  // namespace leveldb

namespace orvana {

struct StorageError {
  // Another program has the database open.
  bool is_locked = false;
  std::string message;
};

inline std::string error_text(StorageError error) {
  return std::move(error.message);
}

// Chromium's Local Storage, a LevelDB. Nobody else can open it while the object lives.
class LocalStorage {
 public:
  struct Value {
    // UTF-8.
    std::string text;
    // Stored as UTF-16 even if Latin-1 would do.
    bool is_wide = false;
  };
  // By their keys in the database, which hold the origin too.
  using Items = std::map<std::string, Value>;

  // Nothing when there is no database: none is ever created, and a damaged one is not repaired.
  // While it is locked this tries again, for as long as `patience`.
  static Result<std::optional<LocalStorage>, StorageError> open(FileSystem& files,
                                                                const Path& directory,
                                                                Duration patience,
                                                                std::stop_token stop);
  LocalStorage(LocalStorage&&) noexcept;
  ~LocalStorage();

  // The items of every origin whose names begin like this.
  Result<Items> read(std::string_view name_prefix) const;
  // All or none of them, flushed to the disk.
  Result<> write(const Items& items);

 private:
  LocalStorage();

  std::unique_ptr<leveldb::Logger> log_;
  std::unique_ptr<leveldb::DB> database_;
};

}  // namespace orvana
