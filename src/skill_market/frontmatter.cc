/*
 * Cuts the block between the markers out of a SKILL.md, splits its top-level lines into fields and
 * returns a name and description that passed their checks. `frontmatter` is the strict path: the
 * loop takes a field line, `take_indented` takes the lines that continue it, and a block or flow
 * reader turns both into an owned string. The lenient reader shares the splitting but passes over
 * what it cannot read. Lines, keys and raw values are views, so the caller's text must outlive
 * them.
 */
#include "skill_market/frontmatter.h"

#include <algorithm>
#include <span>

#include "base/text.h"
#include "skill_market/package_paths.h"
#include "skill_market/yaml_text.h"

namespace orvana {
namespace {

constexpr size_t kMaxNameBytes = 64;
constexpr size_t kMaxDescriptionCharacters = 1024;

using Lines = std::span<const std::string_view>;

// The lines between the two markers.
Result<Lines> body_of(Lines lines) {
  // The empty check must come first, since `front()` needs a line. Markers are compared whole, so
  // "--- " with a trailing space neither opens nor closes the block.
  if (lines.empty() || lines.front() != "---") return fail("SKILL.md 缺少 frontmatter");
  const auto is_closing = [](std::string_view line) { return line == "---" || line == "..."; };
  const auto closing = std::find_if(lines.begin() + 1, lines.end(), is_closing);
  if (closing == lines.end()) return fail("SKILL.md frontmatter 未闭合");
  return Lines(lines.begin() + 1, closing);
}

bool is_blank_or_comment(std::string_view line) {
  return is_blank(line) || trim(line).starts_with('#');
}

// A line that begins with a space belongs to the field above it, whatever it contains.
bool opens_field(std::string_view line) {
  return !line.starts_with(' ') && !is_blank_or_comment(line);
}

// Single quotes go first, then double ones, so `'"name"'` becomes `name`.
std::string_view without_quotes(std::string_view text) {
  for (const char quote : {'\'', '"'}) {
    text = trim_trailing(text, quote);
    while (text.starts_with(quote)) text.remove_prefix(1);
  }
  return text;
}

struct Field {
  std::string_view key;
  std::string_view value;
};

std::optional<Field> split_field(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == line.npos) return std::nullopt;
  // Only the first colon splits, so `description: a: b` has the value `a: b`. A quoted key matches
  // like a plain one.
  return Field{without_quotes(trim(line.substr(0, colon))), trim(line.substr(colon + 1))};
}

// Removes the lines that continue a value, and answers them.
Lines take_indented(Lines& rest) {
  // Empty lines count as part of the value; a comment at the first column ends it.
  const auto is_outside = [](std::string_view line) { return !line.empty() && line[0] != ' '; };
  const Lines indented(rest.begin(), std::ranges::find_if(rest, is_outside));
  rest = rest.subspan(indented.size());
  return indented;
}

// Joins the pieces with single spaces and only then decodes them, so a quoted value may run over
// several lines.
Result<std::string> flow_value(std::string_view first, Lines more) {
  std::string joined(first);
  for (const std::string_view line : more) {
    if (!is_blank_or_comment(line)) joined.append(" ").append(trim(line));
  }
  return yaml_text(joined);
}

// `npos` for a line that holds nothing else.
size_t leading_spaces(std::string_view line) {
  return line.find_first_not_of(' ');
}

// An explicit digit wins: `|2-` gives 2. Otherwise the first line that is not blank decides, and 1
// stands in when there is none.
size_t block_indentation(std::string_view header, Lines lines) {
  const auto digit = std::ranges::find_if(header, is_ascii_digit);
  if (digit != header.end()) return *digit - '0';
  const auto first = std::ranges::find_if_not(lines, is_blank);
  return first == lines.end() ? 1 : leading_spaces(*first);
}

// `first` begins with "|" or ">".
Result<std::string> block_value(std::string_view first, Lines lines) {
  // The search starts at 1 to step over the "|" or ">". `|2- # note` gives the header `|2-`,
  // followed by a space, and passes; `|abc` is refused.
  const std::string_view header = first.substr(0, first.find_first_not_of("+-123456789", 1));
  if (!is_blank(first_characters(first.substr(header.size()), 1))) {
    return fail("不支持此 frontmatter 多行标记");
  }
  const size_t indentation = block_indentation(header, lines);

  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view content;
    if (!is_blank(lines[i])) {
      if (leading_spaces(lines[i]) < indentation) return fail("frontmatter 多行缩进不一致");
      content = lines[i].substr(indentation);
    }
    // A line break becomes a space only between two lines at exactly the block's indentation.
    // Under ">" the lines `  a` and `  b` give "a b", but `  a` and `    b` keep their break.
    const bool folds = header.starts_with('>') && leading_spaces(content) == 0 &&
                       i + 1 < lines.size() && leading_spaces(lines[i + 1]) == indentation;
    text.append(content).push_back(folds ? ' ' : '\n');
  }

  const std::string stripped(trim_trailing(text, '\n'));
  // For the text "a\n\n", "-" gives "a", "+" keeps both breaks, and neither sign leaves "a\n".
  return header.contains('-') ? stripped : header.contains('+') ? text : stripped + '\n';
}

Result<> check_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes || name.starts_with('-') || name.ends_with('-') ||
      name.contains("--") ||
      name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != name.npos) {
    return fail("技能 name 必须是 1–64 位小写字母、数字和单连字符");
  }
  return portable_component(name);
}

Result<> check_description(std::string_view description) {
  // The limit counts characters, not bytes. The null check looks at the decoded value, whereas the
  // loop in `frontmatter` sees raw lines.
  if (is_blank(description) || count_characters(description) > kMaxDescriptionCharacters ||
      description.contains('\0')) {
    return fail("技能 description 必须是 1–1024 字的文本");
  }
  return {};
}

}  // namespace

Result<Frontmatter> frontmatter(std::string_view text) {
  const std::vector<std::string_view> lines = skill_text_lines(text);
  std::optional<std::string> name;
  std::optional<std::string> description;
  for (Lines rest = TRY(body_of(lines)); !rest.empty();) {
    const std::string_view line = rest.front();
    rest = rest.subspan(1);
    if (line.contains('\t') || line.contains('\0')) return fail("frontmatter 不能含制表符或空字符");
    // This also passes over what is nested under other keys, so an indented `name:` below
    // `metadata:` is no second name.
    if (!opens_field(line)) continue;

    const auto field = split_field(line);
    if (!field) return fail("frontmatter 字段格式无效");
    if (field->key != "name" && field->key != "description") continue;
    std::optional<std::string>& value = field->key == "name" ? name : description;
    if (value) return fail("frontmatter 字段 {} 重复", field->key);

    const bool is_block = field->value.starts_with('|') || field->value.starts_with('>');
    // Shortens `rest`, so the loop goes on at the next line that is not part of this value.
    const Lines more = take_indented(rest);
    value = TRY(is_block ? block_value(field->value, more) : flow_value(field->value, more));
  }

  if (!name) return fail("SKILL.md 缺少 name");
  if (!description) return fail("SKILL.md 缺少 description");
  TRY(check_name(*name));
  TRY(check_description(*description));
  return Frontmatter{std::move(*name), std::move(*description)};
}

std::optional<std::string> extract_frontmatter_name_lenient(std::string_view text) {
  const std::vector<std::string_view> lines = skill_text_lines(text);
  // A block that is missing or not closed counts as having no lines, so the answer is then
  // `nullopt`.
  for (const std::string_view line : body_of(lines).value_or(Lines())) {
    const auto field = split_field(line);
    if (!opens_field(line) || !field || field->key != "name") continue;
    const std::string as_written(trim(without_quotes(field->value)));
    // A value that cannot be decoded is used as written, without its quotes. An empty name does
    // not end the search; a later `name` line may still supply one.
    std::string name = yaml_text(field->value).value_or(as_written);
    if (!name.empty()) return name;
  }
  return std::nullopt;
}

std::vector<std::string_view> skill_text_lines(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\uFEFF";
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::vector<std::string_view> lines = split(text, '\n');
  // Needs `split` to give at least one piece. "a\n" splits into "a" and "", and the empty end is
  // dropped; "a\n\n" keeps one empty line.
  if (lines.back().empty()) lines.pop_back();
  for (std::string_view& line : lines) {
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  return lines;
}

}  // namespace orvana
