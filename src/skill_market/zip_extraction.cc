/*
 * Unpacks an archive held in memory into a directory, entry by entry in the order of its central
 * directory. extract_archive has the structure checked first and then gives each entry to one
 * Extraction, which keeps the totals and the directories made so far. A file's bytes go from
 * packed_content through unpack_into to the sink in write_content, which measures, sums and writes
 * them. The first failure ends the work and leaves what was already written to the caller.
 */
#include "skill_market/zip_extraction.h"

#include <functional>
#include <unordered_set>

#include <sys/stat.h>
#define ZLIB_CONST
#include <zlib.h>

#include "base/handle.h"
#include "skill_market/modelscope_archive.h"
#include "skill_market/zip_directory.h"

namespace orvana {
namespace {

constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;

using Sink = std::function<Result<>(std::string_view piece)>;

auto cannot_unpack(std::string_view reason) {
  return fail("ZIP 解压失败: {}", reason);
}

Result<> inflate_into(const Sink& sink, std::string_view packed) {
  z_stream stream = {.next_in = reinterpret_cast<const Bytef*>(packed.data()),
                     .avail_in = static_cast<uInt>(packed.size())};
  // Negative window bits select a raw deflate stream, since a ZIP entry has no zlib header or
  // trailer.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return cannot_unpack("内存不足");
  // Made only after the initialization succeeded, it ends the stream on each way out, a failing
  // sink included.
  const Handle<z_stream, inflateEnd> release(&stream);

  char buffer[64 * 1024];
  for (int status = Z_OK; status != Z_STREAM_END;) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    // A stream that is cut short ends here as well: without input or progress inflate returns
    // Z_BUF_ERROR, so the loop cannot spin.
    if (status != Z_OK && status != Z_STREAM_END) return cannot_unpack("压缩数据损坏或不完整");
    // The piece is a view of the buffer, which the next round overwrites, so a sink has to use it
    // at once. Its failure also stops the inflating.
    TRY(sink({buffer, sizeof buffer - stream.avail_out}));
  }
  return {};
}

Result<> unpack_into(const Sink& sink, uint16_t method, std::string_view packed) {
  // Tested before the shortcut for empty content, so an unknown method is refused even on an empty
  // file.
  if (method != kStored && method != kDeflated) return cannot_unpack("不支持的压缩方式");
  // Some programs call an empty file deflated, and store no stream for it.
  return method == kStored || packed.empty() ? sink(packed) : inflate_into(sink, packed);
}

Result<> write_content(OutputFile file, const ZipEntry& entry, std::string_view packed) {
  constexpr std::string_view kWrongSize = "ZIP 文件大小不匹配";
  uint64_t size = 0;
  uLong crc = 0;
  const auto write = [&](std::string_view piece) -> Result<> {
    size += piece.size();
    // Compared before the piece is written, so the file does not grow past the stated size,
    // however much the stream would yield.
    if (size > entry.size) return fail(kWrongSize);
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(piece.data()), piece.size());
    return file.append(piece).context("ZIP 解压失败: {}");
  };
  TRY(unpack_into(write, entry.method, packed));
  if (size != entry.size) return fail(kWrongSize);
  if (crc != entry.crc) return cannot_unpack("CRC-32 校验不一致");
  return {};
}

// One object serves a whole archive, because its limits apply to the sum of the entries. It keeps
// references and views, so the archive's bytes and the constructor's arguments have to outlive it.
class Extraction {
 public:
  Extraction(const InstallerFiles& files, const ZipDirectory& zip, const Path& destination)
      : files_(files), zip_(zip), destination_(destination) {}

  Result<> extract(const ZipEntry& entry) {
    if (entry.is_encrypted) return fail("ZIP 条目损坏: 条目已加密");
    // Directories go through this too, so one with a broken local header fails the archive.
    const std::string_view packed = TRY(zip_.packed_content(entry).context("ZIP 条目损坏: {}"));
    const bool is_directory = entry.kind == PathRegistry::Kind::kDirectory;
    const mode_t type = entry.unix_mode & S_IFMT;
    // A type of 0 means that none was recorded, and the name alone decides. Otherwise the two have
    // to agree: 0100644 suits a file, while 0120777, a symbolic link, is refused.
    if (type != 0 && type != (is_directory ? S_IFDIR : S_IFREG)) {
      return fail("ZIP 含加密文件、符号链接或特殊文件");
    }
    // Counts the stated sizes before anything of this entry is written. write_content then holds
    // the content to them, so the limits cover the real bytes too.
    TRY(count(entry));
    return is_directory ? make_directory(entry.path) : make_file(entry, packed);
  }

 private:
  Result<> count(const ZipEntry& entry) {
    if (entry.size > kMaxSkillFileBytes) return fail("ZIP 单文件超过大小限制");
    // The check of the single size comes first, which keeps this sum from wrapping.
    unpacked_bytes_ += entry.size;
    if (unpacked_bytes_ > kMaxSkillTreeBytes) return fail("ZIP 解压总大小超出限制");
    // Thousands of entries can share one long stream that unpacks to nothing, slowly.
    packed_bytes_ += entry.packed_size;
    if (packed_bytes_ > kMaxSkillTreeBytes) return fail("ZIP 条目损坏: 数据相互重叠");
    return {};
  }

  // Every directory here is one that was just made, so none of them is a link.
  Result<> make_directory(std::string_view path) {
    // The empty path, the destination itself, ends the recursion. A directory that "a/b.txt" has
    // already called for is not made again when the archive lists "a/" later.
    if (path.empty() || !directories_.insert(path).second) return {};
    // Parents come first: "a/b/c" makes "a", then "a/b", then "a/b/c".
    TRY(make_directory(parent_of(path)));
    return files_.private_directory(destination_ / path);
  }

  Result<> make_file(const ZipEntry& entry, std::string_view packed) {
    TRY(make_directory(parent_of(entry.path)));
    const Path path = destination_ / entry.path;
    TRY(write_content(TRY(files_.new_file(path)), entry, packed));
    // The owner's execute bit is the only permission taken over: 0755 leads to 0700, while a file
    // with 0644 keeps the permissions that new_file gave it.
    if (!(entry.unix_mode & S_IXUSR)) return {};
    return files_.unchecked().set_permissions(path, 0700).context("设置技能文件权限失败: {}");
  }

  const InstallerFiles& files_;
  const ZipDirectory& zip_;
  const Path& destination_;
  std::unordered_set<std::string_view> directories_;
  uint64_t unpacked_bytes_ = 0;
  uint64_t packed_bytes_ = 0;
};

}  // namespace

Result<std::optional<std::string>> extract_archive(const InstallerFiles& files,
                                                   std::string_view archive,
                                                   const Path& destination,
                                                   const MarketSkill& skill) {
  const ZipDirectory zip = TRY(zip_directory_check(archive, skill.identity.source));
  std::optional<std::string> revision;
  // Settled before the first entry is unpacked, so a refused revision writes no files. For other
  // sources it stays empty.
  if (skill.identity.source == SkillSource::kModelScope) {
    revision = TRY(archive_revision(zip.comment, skill.revision));
  }
  Extraction extraction(files, zip, destination);
  for (const ZipEntry& entry : zip.entries) TRY(extraction.extract(entry));
  return revision;
}

}  // namespace orvana
