#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

namespace orvana {

// The text of an error. Another error type gives its own by an overload in its namespace.
inline std::string error_text(std::string message) {
  return message;
}
// A system error that the disk caused says so, with the system's own words after it.
std::string error_text(const std::error_code& error);

// A value, or why there is none. The error is the finished message that the user will read, except
// in the lowest layers, whose callers tell errors apart before they word them.
template <typename T = void, typename E = std::string>
class [[nodiscard]] Result : public std::expected<T, E> {
 public:
  using std::expected<T, E>::expected;

  // Words a failure. The last placeholder takes the text of the error:
  //   TRY(files.create_directories(path).context("创建目录失败 ({}): {}", path));
  template <typename... Args>
  Result<T> context(fmt::format_string<Args..., std::string> format, Args&&... args) && {
    if (!*this) {
      return std::unexpected(
          fmt::format(format, std::forward<Args>(args)..., error_text(std::move(*this).error())));
    }
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      return std::move(*this).take();
    }
  }

  // Replaces the error, whatever it was, with `message`.
  Result<T> or_fail(std::string_view message) && {
    return std::move(*this).context("{0}", message);
  }

  // Forgets why there is no value.
  auto ok() && { return *this ? std::optional<T>(std::move(*this).take()) : std::nullopt; }

  // Moves out the value of a result that is known to have one.
  T take() && {
    if constexpr (!std::is_void_v<T>) return *std::move(*this);
  }

  // Says that a failure is of no consequence here.
  void ignore() const {}
};

// A failure for any `Result`:  return fail("路径不是普通文件：{}", path);
template <typename... Args>
std::unexpected<std::string> fail(fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected(fmt::format(format, std::forward<Args>(args)...));
}

// Ends the process with status 101 after one line on standard error. For start-up failures and
// defects only, never for anything that input can cause.
[[noreturn]] void fatal(std::string_view message);

}  // namespace orvana

// The value of a `Result`; a failure is returned from the enclosing function instead. Keep it out
// of braced initializers: g++ does not destroy the members that were built before the return.
#define TRY(...)                                                                \
  __extension__({                                                               \
    auto orvana_tried = (__VA_ARGS__);                                          \
    if (!orvana_tried) return std::unexpected(std::move(orvana_tried).error()); \
    std::move(orvana_tried).take();                                             \
  })
