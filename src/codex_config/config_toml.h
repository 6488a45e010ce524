#pragma once

#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "base/atomic_files.h"
#include "base/result.h"

// Reading and printing config.toml. Only this folder's sources can include this header. No error
// quotes the file, which may hold secrets.

namespace orvana {

// How an operation words its refusal of a file. The reason follows after a colon.
struct ConfigRefusals {
  std::string_view unreadable;
  std::string_view malformed;
  std::string_view unprintable;
};

inline constexpr ConfigRefusals kWriterRefusals = {
    .unreadable = "读取现有 config.toml 失败",
    .malformed = "现有 config.toml 存在语法错误，已中止写入保护原文件",
    .unprintable = "生成 config.toml 失败"};

// An absent or blank file is an empty table.
Result<toml::table> parse_config(const FileContents& bytes,
                                 const ConfigRefusals& refusals = kWriterRefusals);
// For those who only look: a file that does not parse says nothing.
toml::table config_or_empty(const FileContents& bytes);

// Keys come out sorted. Refuses when the text would not read back as the same table.
Result<std::string> print_config(const toml::table& config,
                                 const ConfigRefusals& refusals = kWriterRefusals);

// The table under `key`, created if the key is missing; null if it holds something else.
toml::table* ensure_table(toml::table& parent, std::string_view key);

}  // namespace orvana
