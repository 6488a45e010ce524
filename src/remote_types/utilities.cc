#include "remote_types/utilities.h"

#include <algorithm>

#include <qrcodegen/qrcodegen.hpp>

#include "base/text.h"
#include "remote_types/reply_limits.h"

namespace orvana {
namespace {

std::string draw_svg(const qrcodegen::QrCode& code) {
  constexpr int kQuietZone = 4;
  constexpr int kLeastWidth = 216;
  const int modules = code.getSize() + 2 * kQuietZone;
  const int width = (kLeastWidth + modules - 1) / modules * modules;

  std::string path;
  for (int y = 0; y < code.getSize(); ++y) {
    for (int x = 0; x < code.getSize(); ++x) {
      if (code.getModule(x, y)) {
        path += fmt::format("M{} {}h1v1h-1z", x + kQuietZone, y + kQuietZone);
      }
    }
  }
  return fmt::format(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{0}" viewBox="0 0 {1} {1}" )"
      R"(shape-rendering="crispEdges"><rect width="{1}" height="{1}" fill="#ffffff"/>)"
      R"(<path fill="#0d0d0d" d="{2}"/></svg>)",
      width, modules, path);
}

}  // namespace

std::vector<std::string> split_text_chunks(std::string_view text, size_t limit, size_t max_chunks) {
  limit = std::max<size_t>(limit, 120);
  max_chunks = std::max<size_t>(max_chunks, 1);
  text = trim(text);
  if (text.empty()) return {"（Codex 未返回可显示文本）"};

  std::vector<std::string> chunks;
  while (!text.empty()) {
    if (chunks.size() == max_chunks) {
      // What is left is not blank, since the text was trimmed.
      std::string& last = chunks.back();
      const size_t room = limit - count_characters(kCutReplyNotice);
      last = std::string(trim_end(first_characters(last, room))) + std::string(kCutReplyNotice);
      break;
    }
    std::string_view chunk = first_characters(text, limit);
    if (chunk.size() < text.size()) {
      // A line may end right after the limit.
      const size_t line_end = text.rfind('\n', chunk.size());
      if (line_end != text.npos) chunk = text.substr(0, line_end + 1);
    }
    text.remove_prefix(chunk.size());
    if (!is_blank(chunk)) chunks.emplace_back(trim_end(chunk));
  }
  return chunks;
}

Result<> send_in_chunks(std::string_view text, size_t limit,
                        const std::function<Result<>(const std::string& chunk)>& send,
                        size_t max_chunks) {
  for (const std::string& chunk : split_text_chunks(text, limit, max_chunks)) TRY(send(chunk));
  return {};
}

std::string mask_secret_id(std::string_view id) {
  id = trim(id);
  if (count_characters(id) <= 6) return "***";
  return fmt::format("{}...{}", first_characters(id, 4), last_characters(id, 4));
}

std::string hide_secret(std::string_view text, std::string_view secret) {
  secret = trim(secret);
  // No real one is this short, and a mistyped one may well be a word of the message.
  return secret.size() < 12 ? std::string(text) : replace_all(text, secret, "***");
}

Result<std::string> render_qr_svg(std::string_view text) {
  try {
    return draw_svg(qrcodegen::QrCode::encodeBinary({text.begin(), text.end()},
                                                    qrcodegen::QrCode::Ecc::MEDIUM));
  } catch (const std::length_error& error) {
    return fail("生成二维码失败: {}", error.what());
  }
}

Result<> require_tls_or_loopback(const Url& url, std::string_view label) {
  const std::string_view scheme = url.scheme();
  if (scheme == "https" || scheme == "wss") return {};
  if (scheme != "http" && scheme != "ws") return fail("{}必须以 https:// 开头", label);
  if (url.is_loopback()) return {};
  return fail(
      "{}必须使用 https:// 加密地址（仅本机调试地址 localhost / 127.0.0.1 可用 http://），"
      "以免 API 密钥被明文传输",
      label);
}

std::string address_or_default(std::string_view stored, std::string_view product_default) {
  return std::string(is_blank(stored) ? product_default : stored);
}

}  // namespace orvana
