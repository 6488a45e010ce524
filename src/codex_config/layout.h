#pragma once

#include <array>
#include <string_view>

#include "base/atomic_files.h"

// Where things lie in a Codex home.

namespace orvana {

// The files that the application writes and Codex reads. They index the arrays below.
enum ManagedFile { kConfigFile, kAuthFile, kCatalogFile };
inline constexpr std::array kManagedFiles = {kConfigFile, kAuthFile, kCatalogFile};

template <typename T>
using PerManagedFile = std::array<T, kManagedFiles.size()>;
using ManagedContents = PerManagedFile<FileContents>;

inline constexpr PerManagedFile<std::string_view> kManagedFileNames = {"config.toml", "auth.json",
                                                                       "codex-relay-models.json"};
// Codex keeps tokens in config.toml too, and follows the instructions that the catalog gives.
inline constexpr PerManagedFile<Access> kManagedFileAccess = {
    Access::kOwnerOnly, Access::kOwnerOnly, Access::kOwnerOnly};

// What the application last did to a home: switched it to the relay, cleaned the relay out of it,
// or left it as the official snapshot has it. A home without any record is untracked.
enum StateRecord { kActiveRecord, kLegacyRestoredRecord, kOfficialRecord };
inline constexpr std::array kStateRecords = {kActiveRecord, kLegacyRestoredRecord, kOfficialRecord};

template <typename T>
using PerStateRecord = std::array<T, kStateRecords.size()>;

inline constexpr PerStateRecord<std::string_view> kStateRecordNames = {
    "active-state.json", "legacy-restored-state.json", "official-state.json"};

// What the names of numbered directories among the backups begin with.
inline constexpr std::string_view kBackupPrefix = "backup-";
inline constexpr std::string_view kJournalPrefix = "recovery-";

// `directory` is a home or a snapshot of one.
inline Path managed_path(const Path& directory, ManagedFile file) {
  return directory / kManagedFileNames[file];
}

// Where a phone's turns run, inside a home that has the user's own login.
inline constexpr std::string_view kPhoneHomeName = ".orvana-remote";

inline Path backups_path(const Path& home) {
  return home / ".orvana-backups";
}

inline Path state_record_path(const Path& home, StateRecord record) {
  return backups_path(home) / kStateRecordNames[record];
}

inline Path official_snapshot_path(const Path& home) {
  return backups_path(home) / "official-snapshot";
}

// The bound relay key, in the format of auth.json.
inline Path relay_key_path(const Path& home) {
  return managed_path(backups_path(home) / "relay-snapshot", kAuthFile);
}

}  // namespace orvana
