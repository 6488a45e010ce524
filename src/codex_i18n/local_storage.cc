#include "codex_i18n/local_storage.h"

#include <algorithm>

#include <leveldb/db.h>
#include <leveldb/env.h>
#include <leveldb/write_batch.h>
#include <unicode/unistr.h>

#include "base/text.h"
#include "base/wait.h"

namespace orvana {
namespace {

constexpr Duration kRetryInterval{50};

// The first byte of an encoded name or value.
constexpr char kUtf16 = 0;
constexpr char kLatin1 = 1;

std::optional<LocalStorage::Value> decode(std::string_view bytes) {
  const bool is_wide = bytes.starts_with(kUtf16) && bytes.size() % 2 == 1;
  if (!is_wide && !bytes.starts_with(kLatin1)) return std::nullopt;
  const auto byte = [&](size_t at) { return static_cast<unsigned char>(bytes[at]); };
  icu::UnicodeString units;
  for (size_t at = 1; at < bytes.size(); at += is_wide ? 2 : 1) {
    units += static_cast<char16_t>(is_wide ? byte(at) | byte(at + 1) << 8 : byte(at));
  }
  LocalStorage::Value value{.is_wide = is_wide};
  units.toUTF8String(value.text);
  return value;
}

std::string encode(const LocalStorage::Value& value) {
  const auto text = icu::UnicodeString::fromUTF8(value.text);
  const std::u16string_view units(text.getBuffer(), text.length());
  const bool is_wide =
      value.is_wide || std::ranges::any_of(units, [](char16_t unit) { return unit > 0xFF; });
  std::string bytes(1, is_wide ? kUtf16 : kLatin1);
  for (const char16_t unit : units) {
    bytes += static_cast<char>(unit);
    if (is_wide) bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// An item's key is "_", its origin, a zero byte and its name. Other keys are Chromium's own.
bool has_name_prefix(std::string_view key, std::string_view prefix) {
  const size_t origin_end = key.find('\0');
  if (!key.starts_with('_') || origin_end == key.npos) return false;
  const auto name = decode(key.substr(origin_end + 1));
  return name && name->text.starts_with(prefix);
}

std::string_view view_of(const leveldb::Slice& slice) {
  return {slice.data(), slice.size()};
}

Result<> check(const leveldb::Status& status) {
  if (!status.ok()) return std::unexpected(to_valid_utf8(status.ToString()));
  return {};
}

std::unexpected<StorageError> open_failure(std::string_view reason) {
  return std::unexpected(
      StorageError{.message = fmt::format("打开 Local Storage 数据库失败: {}", reason)});
}

}  // namespace

LocalStorage::LocalStorage() = default;
LocalStorage::LocalStorage(LocalStorage&&) noexcept = default;
LocalStorage::~LocalStorage() = default;

Result<std::optional<LocalStorage>, StorageError> LocalStorage::open(FileSystem& files,
                                                                     const Path& directory,
                                                                     Duration patience,
                                                                     std::stop_token stop) {
  // LevelDB makes the directory and a lock file before it sees that there is no database.
  if (is_not_found(files.status(directory / "CURRENT", Links::kFollow))) return std::nullopt;

  LocalStorage storage;
  leveldb::Options options;
  // Otherwise it drops the records that it cannot read, for good.
  options.paranoid_checks = true;
  // Otherwise it moves the log of a running Codex away, before it asks for the lock.
  options.env->NewLogger("/dev/null", &options.info_log);
  storage.log_.reset(options.info_log);

  for (const Deadline deadline = deadline_after(patience);;) {
    leveldb::DB* database = nullptr;
    const auto opened = check(leveldb::DB::Open(options, directory, &database));
    storage.database_.reset(database);
    if (opened) return storage;
    if (!opened.error().starts_with("IO error: lock ")) return open_failure(opened.error());
    if (time_until(deadline) == Duration::zero() || !sleep_for(kRetryInterval, stop)) {
      return std::unexpected(
          StorageError{.is_locked = true,
                       .message = "Codex 正在使用 Local Storage 数据库，请退出 Codex 后重试"});
    }
  }
}

Result<LocalStorage::Items> LocalStorage::read(std::string_view name_prefix) const {
  leveldb::ReadOptions options;
  options.verify_checksums = true;
  options.fill_cache = false;
  const std::unique_ptr<leveldb::Iterator> entry(database_->NewIterator(options));
  Items items;
  for (entry->SeekToFirst(); entry->Valid(); entry->Next()) {
    if (!has_name_prefix(view_of(entry->key()), name_prefix)) continue;
    if (auto value = decode(view_of(entry->value()))) {
      items.emplace(view_of(entry->key()), *std::move(value));
    }
  }
  TRY(check(entry->status()).context("读取 Local Storage 数据库失败: {}"));
  return items;
}

Result<> LocalStorage::write(const Items& items) {
  if (items.empty()) return {};
  leveldb::WriteBatch batch;
  for (const auto& [key, value] : items) batch.Put(key, encode(value));
  leveldb::WriteOptions options;
  options.sync = true;
  return check(database_->Write(options, &batch)).context("刷新 Local Storage 数据库失败: {}");
}

}  // namespace orvana
