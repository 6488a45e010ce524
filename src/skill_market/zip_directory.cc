/*
 * Reads the central directory of a ZIP archive in memory and checks that what it states fits
 * together. zip_directory_check finds the end record, cuts off what follows it, takes the
 * directory's extent from it or from the ZIP64 record, and walks the headers in between.
 * packed_content later follows an entry to its local header for the stored bytes. Offsets and
 * lengths come from the archive itself, so each is compared with the bytes at hand before it is
 * used.
 */
#include "skill_market/zip_directory.h"

#include <algorithm>

#include "base/text.h"
#include "skill_market/modelscope_archive.h"

namespace orvana {
namespace {

// Checked against the stated count before the headers are read, which also bounds the vector that
// read_entries fills.
constexpr uint64_t kMaxEntries = 4096;

// The digits are octal escapes, so each signature is four bytes long.
constexpr std::string_view kLocalSignature = "PK\3\4";
constexpr std::string_view kHeaderSignature = "PK\1\2";
constexpr std::string_view kEndSignature = "PK\5\6";
constexpr std::string_view kEnd64Signature = "PK\6\6";
constexpr std::string_view kLocatorSignature = "PK\6\7";

// Each without its parts of variable length.
constexpr size_t kLocalSize = 30;
constexpr size_t kHeaderSize = 46;
constexpr size_t kEndSize = 22;
constexpr size_t kEnd64Size = 56;
constexpr size_t kLocatorSize = 20;

// In a field that is too narrow for its value, which a ZIP64 structure holds instead.
constexpr uint64_t kFull16 = 0xFFFF;
constexpr uint64_t kFull32 = 0xFFFF'FFFF;

// A little-endian field of a structure whose length has been checked.
uint64_t number(std::string_view structure, size_t offset, size_t width) {
  // Goes from the last byte to the first: the bytes 34 12 (hex) with width 2 give 0x12, then
  // 0x1234.
  uint64_t value = 0;
  while (width-- > 0) value = value << 8 | static_cast<unsigned char>(structure.at(offset + width));
  return value;
}

// Where the central directory is said to be.
struct Extent {
  uint64_t entries;
  uint64_t size;
  uint64_t offset;
  // Where the structures that follow it begin.
  uint64_t end;
};

// Searches backwards, because the record ends in a comment of unknown length. The reach covers the
// longest comment, 65535 bytes, and the longest footer that may follow it.
Result<size_t> find_end_record(std::string_view archive, SkillSource source) {
  if (archive.size() < kEndSize) return fail("ZIP 文件截断");
  const size_t reach = std::min(archive.size(), kEndSize + kFull16 + kMaxArchiveFooterBytes);
  // Starting at kEndSize leaves each tail long enough for the comment length read below.
  for (size_t length = kEndSize; length <= reach; ++length) {
    const std::string_view tail = archive.substr(archive.size() - length);
    if (!tail.starts_with(kEndSignature)) continue;
    // The signature can also occur inside a comment, so the stated length has to fit as well. With
    // a comment of 10 bytes, the record is met at length 32, and 22 + 10 matches. Only for
    // ModelScope may a valid footer fill the rest.
    const size_t end = kEndSize + number(tail, 20, 2);
    if (end == length || (end < length && source == SkillSource::kModelScope &&
                          valid_archive_footer(tail.substr(end)))) {
      return archive.size() - length;
    }
  }
  return fail("ZIP 缺少完整的中央目录");
}

// The caller has matched the locator's signature, and the end record follows it, so its 20 bytes
// are there to be read.
Result<Extent> read_extent64(std::string_view archive, size_t locator_position) {
  const std::string_view locator = archive.substr(locator_position);
  if (number(locator, 4, 4) != 0 || number(locator, 16, 4) != 1) return fail("不支持分卷 ZIP64");
  const uint64_t position = number(locator, 8, 8);
  // Keeps the substr below within the archive, and the sum in the length check from wrapping.
  if (position > locator_position + kLocatorSize) return fail("ZIP64 偏移无效");

  // The record has to end exactly where the locator begins. One of the least size, 56 bytes,
  // therefore states a length of 44.
  const std::string_view record = archive.substr(position);
  if (!record.starts_with(kEnd64Signature)) return fail("ZIP64 目录损坏");
  // Its length is counted from after the field that states it.
  if (position + kEnd64Size > locator_position ||
      number(record, 4, 8) != locator_position - position - 12) {
    return fail("ZIP64 目录长度无效");
  }
  if (number(record, 16, 4) != 0 || number(record, 20, 4) != 0) return fail("不支持分卷 ZIP64");
  if (number(record, 24, 8) != number(record, 32, 8)) return fail("ZIP64 条目数不一致");
  // The end is where this record begins, not the locator, since the central directory has to stop
  // before both.
  return Extent{.entries = number(record, 32, 8),
                .size = number(record, 40, 8),
                .offset = number(record, 48, 8),
                .end = position};
}

Result<Extent> read_extent(std::string_view archive, size_t position) {
  const std::string_view record = archive.substr(position);
  if (number(record, 4, 2) != 0 || number(record, 6, 2) != 0) return fail("不支持分卷 ZIP");
  if (number(record, 8, 2) != number(record, 10, 2)) return fail("ZIP 条目数不一致");
  // The locator stands directly before the end record. The comparison comes first because the
  // subtraction would wrap for a smaller position. Once a locator is found, its record supplies
  // the whole extent, even where the narrow fields hold values.
  if (position >= kLocatorSize &&
      archive.substr(position - kLocatorSize).starts_with(kLocatorSignature)) {
    return read_extent64(archive, position - kLocatorSize);
  }
  const Extent extent = {.entries = number(record, 10, 2),
                         .size = number(record, 12, 4),
                         .offset = number(record, 16, 4),
                         .end = position};
  // A full field says that the real value is in a ZIP64 record, which cannot be found without a
  // locator.
  if (extent.entries == kFull16 || extent.size == kFull32 || extent.offset == kFull32) {
    return fail("ZIP64 缺少目录定位记录");
  }
  return extent;
}

Result<> check_extent(const Extent& extent) {
  if (extent.entries == 0 || extent.entries > kMaxEntries) return fail("ZIP 条目数超过限制或为空");
  // The directory has to fill the space up to `end` without a gap. The offset is compared first so
  // that the subtraction cannot wrap. Three entries need at least 3 * 46 = 138 bytes, and the
  // limit on entries keeps that product small.
  if (extent.offset > extent.end || extent.size != extent.end - extent.offset ||
      extent.size < kHeaderSize * extent.entries) {
    return fail("ZIP 中央目录范围无效");
  }
  return {};
}

// The header that `rest` begins with, when that many of its bytes are the central directory's.
Result<std::string_view> next_header(std::string_view rest, size_t directory_bytes) {
  if (!rest.starts_with(kHeaderSignature)) return fail("ZIP 中央目录条目无效");
  // The last field read here ends at byte 36. That the whole header is present follows from the
  // comparison with directory_bytes below.
  if (rest.size() < 36) return fail("ZIP 目录截断");
  if (number(rest, 34, 2) != 0) return fail("不支持分卷 ZIP 条目");
  // A name of 8 bytes with 28 bytes of extra fields and no comment makes 46 + 8 + 28 = 82.
  const size_t size = kHeaderSize + number(rest, 28, 2) + number(rest, 30, 2) + number(rest, 32, 2);
  if (size > directory_bytes) return fail("ZIP 中央目录条目截断");
  return rest.substr(0, size);
}

// Empty when the extra fields hold none.
std::string_view find_zip64_field(std::string_view extra) {
  while (extra.size() >= 4) {
    // substr shortens a field that claims more than is left, so removing 4 + data.size() bytes
    // cannot run past the end.
    const std::string_view data = extra.substr(4, number(extra, 2, 2));
    if (number(extra, 0, 2) == 1) return data;
    extra.remove_prefix(4 + data.size());
  }
  return {};
}

// The header has the exact length that next_header worked out, so the name and the extra fields
// lie within it.
Result<ZipEntry> read_entry(std::string_view header, PathRegistry& paths) {
  const std::string_view name = header.substr(kHeaderSize, number(header, 28, 2));
  if (find_invalid_utf8(name)) return fail("ZIP 文件名必须是 UTF-8");
  const bool is_directory = name.ends_with('/');
  // Unix and macOS. Other systems use the same bits for attributes of their own.
  const uint64_t made_on = number(header, 5, 1);
  const bool has_mode = made_on == 3 || made_on == 19;

  ZipEntry entry = {
      .path = name.substr(0, name.size() - (is_directory ? 1 : 0)),
      .kind = is_directory ? PathRegistry::Kind::kDirectory : PathRegistry::Kind::kFile,
      .is_encrypted = (number(header, 8, 2) & 1) != 0,
      .unix_mode = static_cast<mode_t>(has_mode ? number(header, 40, 2) : 0),
      .method = static_cast<uint16_t>(number(header, 10, 2)),
      .crc = static_cast<uint32_t>(number(header, 16, 4)),
      .size = number(header, 24, 4),
      .packed_size = number(header, 20, 4),
      .header_offset = number(header, 42, 4)};
  TRY(paths.register_zip_path(entry.path, entry.kind));

  std::string_view wide =
      find_zip64_field(header.substr(kHeaderSize + name.size(), number(header, 30, 2)));
  // The wide field holds only the values whose narrow field is full, in this order. If just
  // header_offset is full, the first 8 bytes are the offset, so the order of this list must not
  // change.
  for (uint64_t* field : {&entry.size, &entry.packed_size, &entry.header_offset}) {
    // With no wide bytes left, a full field keeps 0xFFFFFFFF as its value.
    if (*field != kFull32 || wide.empty()) continue;
    if (wide.size() < 8) return fail("无法读取 ZIP: ZIP64 扩展字段不完整");
    *field = number(wide, 0, 8);
    wide.remove_prefix(8);
  }
  return entry;
}

Result<std::vector<ZipEntry>> read_entries(std::string_view archive, const Extent& extent) {
  std::vector<ZipEntry> entries;
  PathRegistry paths;
  // next_header refuses a header that reaches past the end, so the position arrives exactly at
  // extent.end.
  for (size_t position = extent.offset; position < extent.end;) {
    // Stops at the first header beyond the stated count; too few are noticed after the loop.
    if (entries.size() == extent.entries) return fail("ZIP 中央目录条目无效");
    const std::string_view header =
        TRY(next_header(archive.substr(position), extent.end - position));
    entries.push_back(TRY(read_entry(header, paths)));
    position += header.size();
  }
  if (entries.size() != extent.entries) return fail("ZIP 实际条目数不匹配");
  return entries;
}

}  // namespace

Result<std::string_view> ZipDirectory::packed_content(const ZipEntry& entry) const {
  // substr throws for a position past the end, so a larger offset is lowered to the size. That
  // leaves an empty view, which the next test refuses.
  const std::string_view local = body.substr(std::min<uint64_t>(entry.header_offset, body.size()));
  if (local.size() < kLocalSize || !local.starts_with(kLocalSignature)) return fail("文件头无效");
  // Takes the lengths from the local header, since its extra fields may differ in length from
  // those in the central directory.
  const size_t start = kLocalSize + number(local, 26, 2) + number(local, 28, 2);
  // `start` is compared first so that the subtraction cannot wrap. As `body` stops at the central
  // directory, content cannot reach into it.
  if (start > local.size() || entry.packed_size > local.size() - start) return fail("数据越界");
  return local.substr(start, entry.packed_size);
}

Result<ZipDirectory> zip_directory_check(std::string_view archive, SkillSource source) {
  const size_t end_record = TRY(find_end_record(archive, source));
  // Drops an accepted footer, so that the comment taken below ends where the archive does. Offsets
  // count from the front and stay valid.
  archive = archive.substr(0, end_record + kEndSize + number(archive, end_record + 20, 2));
  const Extent extent = TRY(read_extent(archive, end_record));
  TRY(check_extent(extent));
  std::vector<ZipEntry> entries = TRY(read_entries(archive, extent));
  return ZipDirectory{.entries = std::move(entries),
                      .comment = archive.substr(end_record + kEndSize),
                      .body = archive.substr(0, extent.offset)};
}

}  // namespace orvana
