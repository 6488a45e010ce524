#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Writes ZIP archives, also such as no honest program would.

namespace orvana {

struct ZipItem {
  std::string name;
  std::string content;
  // 0 makes it an entry from a system without modes.
  uint32_t mode = 0;
  uint16_t method = 8;
  uint16_t flags = 0;
  // Each in place of the true one.
  std::optional<uint32_t> size;
  std::optional<uint32_t> crc;
  std::optional<std::string> packed;
  std::optional<uint32_t> packed_size;
  std::optional<uint32_t> offset;
  // For the central directory alone.
  std::string extra;
};

enum class ZipEnd { kPlain, kZip64 };

std::string build_zip(const std::vector<ZipItem>& items, const std::string& comment = "",
                      ZipEnd end = ZipEnd::kPlain);

std::string little_endian(uint64_t value, size_t width);

std::string skill_text(const std::string& name, const std::string& body = "");

}  // namespace orvana
