/*
 * Builds ZIP archives in memory, sound ones as well as ones with false fields. For each item
 * build_zip() adds a local header and the data to one string and a directory record to another,
 * then joins the two and adds the end records. Offsets are therefore lengths of the text built so
 * far, and the order of the steps matters.
 */
#include "zip_builder.h"

#include <zlib.h>

namespace orvana {
namespace {

const Bytef* bytes_of(const std::string& text) {
  return reinterpret_cast<const Bytef*>(text.data());
}

std::string deflated(const std::string& content) {
  // The size goes in as the room available and comes back as the length used. Of that, 2 bytes of
  // header and 4 of checksum are dropped: 20 bytes give 14.
  uLongf size = compressBound(content.size());
  std::string wrapped(size, '\0');
  compress2(reinterpret_cast<Bytef*>(wrapped.data()), &size, bytes_of(content), content.size(), 1);
  // Without zlib's own header and checksum.
  return wrapped.substr(2, size - 6);
}

std::string u16(uint64_t value) {
  return little_endian(value, 2);
}
std::string u32(uint64_t value) {
  return little_endian(value, 4);
}
std::string u64(uint64_t value) {
  return little_endian(value, 8);
}

}  // namespace

// The lowest byte comes first and bits beyond the width are lost: 0x314 in two bytes is 14 03.
std::string little_endian(uint64_t value, size_t width) {
  std::string bytes;
  for (; bytes.size() < width; value >>= 8) bytes += static_cast<char>(value);
  return bytes;
}

std::string build_zip(const std::vector<ZipItem>& items, const std::string& comment, ZipEnd end) {
  std::string body;
  std::string directory;
  for (const ZipItem& item : items) {
    // Any method other than 8 stores the content as it is, whatever the number claims. Checksum
    // and size are taken from the content even if packed replaces the data.
    const std::string packed = item.packed        ? *item.packed
                               : item.method == 8 ? deflated(item.content)
                                                  : item.content;
    const uint32_t crc = item.crc.value_or(crc32_z(0, bytes_of(item.content), item.content.size()));
    const std::string common = u16(20) + u16(item.flags) + u16(item.method) + u32(0) + u32(crc) +
                               u32(item.packed_size.value_or(packed.size())) +
                               u32(item.size.value_or(item.content.size())) + u16(item.name.size());
    // This must come before the body grows, as the length of the body is the offset of this item.
    // In 0x314 the 3 stands for Unix, which tells a reader that the upper half of the attributes
    // holds the mode.
    directory += "PK\1\2" + u16(item.mode ? 0x314 : 0x14) + common + u16(item.extra.size()) +
                 u16(0) + u16(0) + u16(0) + u32(item.mode << 16) +
                 u32(item.offset.value_or(body.size())) + item.name + item.extra;
    body += "PK\3\4" + common + u16(0) + item.name + packed;
  }

  std::string zip = body + directory;
  if (end == ZipEnd::kZip64) {
    // The record has 56 bytes, and its length field leaves out the first 12, hence 44. The right
    // side is evaluated before it is appended, so zip.size() is the offset of this record.
    zip += "PK\6\6" + u64(44) + u16(45) + u16(45) + u32(0) + u32(0) + u64(items.size()) +
           u64(items.size()) + u64(directory.size()) + u64(body.size()) + "PK\6\7" + u32(0) +
           u64(zip.size()) + u32(1);
  }
  // The highest offset value sends a reader to the ZIP64 record for the true one.
  return zip + "PK\5\6" + u16(0) + u16(0) + u16(items.size()) + u16(items.size()) +
         u32(directory.size()) + u32(end == ZipEnd::kZip64 ? UINT32_MAX : body.size()) +
         u16(comment.size()) + comment;
}

std::string skill_text(const std::string& name, const std::string& body) {
  return "---\nname: " + name + "\ndescription: A test skill\n---\n" + body;
}

}  // namespace orvana
