/*
 * Takes whole files out of a model's reply, gives back the chat text without them, and puts a
 * phone hint in front of requests that seem to want a page. Marked blocks are handled before
 * fences, and a bare document is looked for last. Fences are split in one pass that yields both
 * the files and the text outside, so extracting and stripping agree on them. Marked blocks have
 * two scanners, one that collects and one that cuts, and a change to where a block ends must be
 * made in both.
 */
#include "remote_artifact/reply_files.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"

namespace orvana {
namespace {

constexpr std::string_view kFileStart = "<<<FILE:";
constexpr std::string_view kNameEnd = ">>>";
constexpr std::string_view kFileEnd = "<<<END_FILE>>>";
constexpr std::string_view kHtmlEnd = "</html>";
constexpr std::string_view kDefaultName = "index.html";
constexpr size_t kNone = std::string_view::npos;

using Artifacts = std::vector<ExtractedCodeArtifact>;

bool looks_like_html_doc(std::string_view text) {
  return text.size() >= 60 && contains_any(to_ascii_lower(text), {"<html", "<!doctype html",
                                                                  "<body", "<canvas", "<script"});
}

// The offset just after the last `</html>`.
size_t html_end(std::string_view text) {
  const size_t tag = to_ascii_lower(text).rfind(kHtmlEnd);
  return tag == kNone ? kNone : tag + kHtmlEnd.size();
}

// A view into the text.
std::optional<std::string_view> find_bare_html_document(std::string_view text) {
  const std::string lower = to_ascii_lower(text);
  size_t start = kNone;
  for (const std::string_view opening : {"<!doctype html>", "<html>", "<html "}) {
    if (start == kNone) start = lower.find(opening);
  }
  // The length is measured from `start`, so a closing tag in front of the opening one is not
  // found. An opening at 10 with its closing tag at 200 gives 190 + 7 = 197.
  const size_t length = start == kNone ? kNone : html_end(text.substr(start));
  if (length == kNone || length < 120) return std::nullopt;
  const std::string_view document = std::string_view(lower).substr(start, length);
  if (!document.contains("<body") ||
      !contains_any(document, {"<head", "<style", "<script", "<canvas"})) {
    return std::nullopt;
  }
  return text.substr(start, length);
}

void add_unterminated(Artifacts& files, std::string_view name, std::string_view rest) {
  // Without a closing tag `end` is npos: `substr` then keeps everything, and `has_end` becomes
  // false.
  const size_t end = html_end(rest);
  const std::string_view body = trim(rest.substr(0, end));
  if (name.empty() || !looks_like_html_doc(body)) return;
  files.push_back({std::string(name), std::string(body), end != kNone});
}

Artifacts extract_file_blocks(std::string_view text) {
  Artifacts files;
  // Cuts off the text up to the end of the marker, and gives what stood before that.
  const auto take_until = [&](std::string_view marker) -> std::optional<std::string_view> {
    const size_t at = text.find(marker);
    if (at == kNone) return std::nullopt;
    // `exchange` moves `text` past the marker and returns the old view, whose first `at` bytes are
    // the result. For "a.html>>>x" and the marker ">>>" that is "a.html", and "x" remains.
    return trim(std::exchange(text, text.substr(at + marker.size())).substr(0, at));
  };
  while (take_until(kFileStart)) {
    const auto name = take_until(kNameEnd);
    if (!name) break;
    const auto body = take_until(kFileEnd);
    if (!body) {
      add_unterminated(files, *name, text);
      break;
    }
    if (!name->empty() && !body->empty()) files.push_back({std::string(*name), std::string(*body)});
  }
  return files;
}

struct FencedText {
  std::string outside;
  Artifacts files;
};

FencedText separate_html_fences(std::string_view text) {
  FencedText result;
  std::optional<std::string> fence;
  for (std::string_view line : split(text, '\n')) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!fence && to_ascii_lower(trim(line)).starts_with("```htm")) {
      fence.emplace();
    } else if (fence && trim(line).starts_with("```")) {
      // Closes the fence and takes its text in one step. The temporary lives to the end of the
      // statement, long enough for the view from `trim` to be copied.
      const std::string content(trim(*std::exchange(fence, std::nullopt)));
      if (looks_like_html_doc(content))
        result.files.push_back({std::string(kDefaultName), content});
    } else {
      (fence ? *fence : result.outside).append(line).push_back('\n');
    }
  }
  if (fence) add_unterminated(result.files, kDefaultName, *fence);
  return result;
}

std::string strip_file_blocks(std::string_view text) {
  std::string kept;
  for (size_t start = 0; (start = text.find(kFileStart)) != kNone;) {
    kept += text.substr(0, start);
    text.remove_prefix(start);
    const size_t marker = text.find(kFileEnd);
    // Each pass cuts through an end marker or a closing tag, or else drops everything, so the loop
    // ends. `min` turns the npos of `html_end` into the whole rest.
    text.remove_prefix(marker != kNone ? marker + kFileEnd.size()
                                       : std::min(html_end(text), text.size()));
  }
  return kept += text;
}

}  // namespace

Artifacts extract_artifacts_from_text(std::string_view text) {
  Artifacts files = extract_file_blocks(text);
  if (files.empty()) files = separate_html_fences(text).files;
  if (!files.empty()) return files;
  if (const auto document = find_bare_html_document(text)) {
    // `has_end` keeps its default of true, since a bare document is only found together with its
    // "</html>".
    files.push_back({std::string(kDefaultName), std::string(*document)});
  }
  return files;
}

std::string strip_extracted_file_blocks(std::string_view text) {
  std::string prose = separate_html_fences(strip_file_blocks(text)).outside;
  if (const auto document = find_bare_html_document(prose)) {
    prose.erase(document->data() - prose.data(), document->size());
  }
  return std::string(trim(prose));
}

std::string build_mobile_context_prompt(std::string_view request) {
  const bool wants_page =
      contains_any(to_ascii_lower(request),
                   {"贪吃蛇", "游戏",   "网页",      "页面",  "前端",   "工具", "计算器",
                    "番茄钟", "倒计时", "看板",      "图表",  "可视化", "原型", "俄罗斯方块",
                    "2048",   "五子棋", "扫雷",      "画板",  "简历",   "html", "game",
                    "snake",  "web",    "dashboard", "chart", "page",   "app",  "ui"});
  if (!wants_page) return std::string(trim(request));
  return fmt::format(
      "[手机远程场景提示：用户当前正在手机聊天窗口中操作。若需制作网页、小游戏或可视化工具，"
      "请优先生成单个自包含 HTML 文件（CSS/JS 全部内联、不要依赖海外 CDN），"
      "默认适配手机竖屏布局并内置触屏滑动手势与屏幕虚拟按键，完成后直接简明说明生成的相对文件名。]"
      "\n\n{}",
      trim(request));
}

}  // namespace orvana
