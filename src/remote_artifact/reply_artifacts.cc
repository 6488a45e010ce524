/*
 * Finds the files that a model wrote into its reply and, separately, the prose that is left
 * without them. Extraction tries marked blocks, then fenced HTML, then a bare document, and stops
 * at the first form that gives a file; stripping removes all three in the same order. Searches for
 * tags run on a lowercased copy, whose offsets hold for the original because ASCII lowercasing
 * keeps the length. Files without a closing marker or fence, bare documents included, pass through
 * one function that also decides whether they are complete.
 */
#include "remote_artifact/reply_artifacts.h"

#include "base/text.h"
#include "remote_artifact/file_kinds.h"

namespace orvana {
namespace {

using Artifacts = std::vector<ExtractedCodeArtifact>;

constexpr size_t kNone = std::string_view::npos;
constexpr std::string_view kOpeningMarker = "<<<FILE:";
constexpr std::string_view kNameEnd = ">>>";
constexpr std::string_view kEndMarker = "<<<END_FILE>>>";
constexpr std::string_view kHtmlEnd = "</html>";
constexpr char kDefaultName[] = "index.html";
constexpr size_t kMinHtmlBytes = 60;
constexpr size_t kMinBareDocumentBytes = 120;

// Moves `text` past the first `marker`, and gives what stood before it.
std::optional<std::string_view> take_until(std::string_view& text, std::string_view marker) {
  // On a miss `text` stays untouched, so the caller can still use the rest, as
  // `extract_file_blocks` does for a block without an end.
  const size_t found = text.find(marker);
  if (found == kNone) return std::nullopt;
  const std::string_view before = text.substr(0, found);
  text.remove_prefix(found + marker.size());
  return before;
}

// The offset just after the last "</html>", or else the end of the text.
size_t end_of_html(std::string_view text) {
  const size_t found = to_ascii_lower(text).rfind(kHtmlEnd);
  return found == kNone ? text.size() : found + kHtmlEnd.size();
}

// A "</html>" inside a script is only a string.
bool ends_a_page(std::string_view content) {
  const std::string lower = to_ascii_lower(content);
  // When no closing script tag follows the last opening one, the text ends inside that script, and
  // its final "</html>" proves nothing.
  const size_t script = lower.rfind("<script");
  return lower.ends_with(kHtmlEnd) && (script == kNone || lower.find("</script", script) != kNone);
}

// Adds a file that no marker ends, if it is HTML, without the chatter after it.
void add_unterminated(Artifacts& artifacts, std::string_view name, std::string_view rest) {
  const std::string_view content = trim(rest.substr(0, end_of_html(rest)));
  if (name.empty() || !looks_like_html_doc(content)) return;
  artifacts.push_back({.file_name = std::string(name),
                       .content = std::string(content),
                       .is_complete = is_html_page(name) && ends_a_page(content)});
}

Artifacts extract_file_blocks(std::string_view text) {
  Artifacts artifacts;
  while (take_until(text, kOpeningMarker)) {
    const auto name = take_until(text, kNameEnd);
    if (!name) break;
    const auto body = take_until(text, kEndMarker);
    if (!body) {
      add_unterminated(artifacts, trim(*name), text);
      break;
    }
    if (is_blank(*name) || is_blank(*body)) continue;
    artifacts.push_back({std::string(trim(*name)), std::string(trim(*body))});
  }
  return artifacts;
}

std::string without_file_blocks(std::string_view text) {
  std::string kept;
  while (const auto before = take_until(text, kOpeningMarker)) {
    kept += *before;
    // Without an end marker the cut reaches to the last "</html>", which keeps the chatter behind
    // a page; with neither, all the rest goes.
    if (!take_until(text, kEndMarker)) text.remove_prefix(end_of_html(text));
  }
  return kept.append(text);
}

// A text's lines, sorted into its fenced HTML blocks and the rest.
struct FencedText {
  std::string prose;
  std::vector<std::string> closed_blocks;
  std::optional<std::string> open_block;
};

FencedText split_html_fences(std::string_view text) {
  FencedText parts;
  for (std::string_view line : split(text, '\n')) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The prefix covers both "html" and "htm". Inside an open block the same line closes it,
    // because this test needs no block to be open. Fences of other languages stay in the prose.
    if (!parts.open_block && to_ascii_lower(trim(line)).starts_with("```htm")) {
      parts.open_block.emplace();
    } else if (parts.open_block && trim(line).starts_with("```")) {
      parts.closed_blocks.push_back(std::move(*parts.open_block));
      parts.open_block.reset();
    } else {
      (parts.open_block ? *parts.open_block : parts.prose).append(line).push_back('\n');
    }
  }
  return parts;
}

Artifacts extract_fenced_blocks(std::string_view text) {
  const FencedText parts = split_html_fences(text);
  Artifacts artifacts;
  for (const std::string& block : parts.closed_blocks) {
    const std::string_view content = trim(block);
    if (looks_like_html_doc(content)) artifacts.push_back({kDefaultName, std::string(content)});
  }
  if (parts.open_block) add_unterminated(artifacts, kDefaultName, *parts.open_block);
  return artifacts;
}

// Matches parts of words, so "build" counts through "ui". The hint is worded as a condition, which
// suits a request that wants no page after all.
bool asks_for_a_page(std::string_view request) {
  return contains_any(request, {"贪吃蛇", "游戏", "网页", "页面", "前端", "工具", "计算器",
                                "番茄钟", "倒计时", "看板", "图表", "可视化", "原型", "俄罗斯方块",
                                "2048", "五子棋", "扫雷", "画板", "简历"}) ||
         contains_any(to_ascii_lower(request),
                      {"html", "game", "snake", "web", "dashboard", "chart", "page", "app", "ui"});
}

}  // namespace

std::vector<ExtractedCodeArtifact> extract_artifacts_from_text(std::string_view text) {
  Artifacts artifacts = extract_file_blocks(text);
  if (artifacts.empty()) artifacts = extract_fenced_blocks(text);
  if (!artifacts.empty()) return artifacts;
  if (const auto document = find_bare_html_document(text)) {
    add_unterminated(artifacts, kDefaultName, *document);
  }
  return artifacts;
}

std::string strip_extracted_file_blocks(std::string_view text) {
  std::string prose = split_html_fences(without_file_blocks(text)).prose;
  if (const auto document = find_bare_html_document(prose)) {
    // The view points into `prose`, so the difference of the pointers is its offset, computed
    // before `erase` moves anything.
    prose.erase(document->data() - prose.data(), document->size());
  }
  return std::string(trim(prose));
}

bool looks_like_html_doc(std::string_view text) {
  return text.size() >= kMinHtmlBytes &&
         contains_any(to_ascii_lower(text),
                      {"<html", "<!doctype html", "<body", "<canvas", "<script"});
}

std::optional<std::string_view> find_bare_html_document(std::string_view text) {
  const std::string lower = to_ascii_lower(text);
  size_t start = kNone;
  for (const char* opening : {"<!doctype html>", "<html>", "<html "}) {
    // The order of the list decides, not the position: a doctype wins over an html tag that stands
    // before it.
    if (start == kNone) start = lower.find(opening);
  }
  const size_t closing = lower.rfind(kHtmlEnd);
  // With no opening tag `start` is npos, the largest value, so `closing < start` refuses that case
  // too. An opening at 10 and a closing at 200 give 200 + 7 - 10 = 197 bytes, above the minimum of
  // 120.
  if (closing == kNone || closing < start) return std::nullopt;

  const auto document = std::string_view(lower).substr(start, closing + kHtmlEnd.size() - start);
  if (document.size() < kMinBareDocumentBytes || !document.contains("<body") ||
      !contains_any(document, {"<head", "<style", "<script", "<canvas"})) {
    return std::nullopt;
  }
  return text.substr(start, document.size());
}

std::string build_mobile_context_prompt(std::string_view request) {
  if (!asks_for_a_page(request)) return std::string(trim(request));
  return fmt::format(
      "[手机远程场景提示：用户当前正在手机聊天窗口中操作。若需制作网页、小游戏或可视化工具，"
      "请优先生成单个自包含 HTML 文件（CSS/JS 全部内联、不要依赖海外 CDN），"
      "默认适配手机竖屏布局并内置触屏滑动手势与屏幕虚拟按键，"
      "完成后直接简明说明生成的相对文件名。]\n\n{}",
      trim(request));
}

}  // namespace orvana
