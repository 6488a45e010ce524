/*
 * Finds out which commands the skill texts ask for and whether this machine has them.
 * check_runtime cuts the metadata entry out of each text's front matter, reads it as JSON or else
 * line by line, pools the names from all texts in one Declarations, and then looks each name up in
 * a list of directories. declared_requirements shares only the line reader with it and quotes the
 * entries as they stand. Names and packages come from the texts, so they pass a character and
 * length check before they are looked up or put into a hint.
 */
#include "skill_market/runtime.h"

#include <algorithm>
#include <set>
#include <vector>

#include "base/json.h"
#include "base/text.h"
#include "os/directories.h"
#include "skill_market/frontmatter.h"

namespace orvana {
namespace {

using Names = std::set<std::string>;

// Each is looked up in every directory of the path, as soon as a skill is merely viewed.
constexpr size_t kMaxCommands = 256;

// Sets, so a command that several texts declare is looked up once, and the answers come out in
// sorted order.
struct Declarations {
  Names required;
  Names any_of;
  Names hints;
};

// Whether white space may follow the "---" around the front matter.
enum class Markers { kExact, kPadded };

// The lines of the front matter's top-level entries with one of these keys. This reader is more
// forgiving than the installer's: it also has to show texts that could never be installed.
std::vector<std::string_view> entry_lines(std::string_view text, Markers markers,
                                          std::initializer_list<std::string_view> keys) {
  // Only trailing white space is forgiven: with kPadded a first line "--- " opens the front
  // matter, with kExact the same text yields no lines at all.
  const auto marker = [&](std::string_view line) {
    return markers == Markers::kPadded ? trim_trailing_space(line) : line;
  };
  const std::vector<std::string_view> lines = skill_text_lines(text);
  if (lines.empty() || marker(lines.front()) != "---") return {};

  std::vector<std::string_view> taken;
  bool is_wanted = false;
  for (const std::string_view line : std::span(lines).subspan(1)) {
    if (marker(line) == "---" || marker(line) == "...") break;
    // A line that starts at the margin decides for itself and for the blank, indented and comment
    // lines after it. After "metadata:" the line "  bins: [jq]" is taken too, until a line such as
    // "name: x" ends the taking.
    if (!is_blank(line) && !std::string_view(" \t#").contains(line.front())) {
      is_wanted = line.contains(':') && is_one_of(line.substr(0, line.find(':')), keys);
    }
    if (is_wanted) taken.push_back(line);
  }
  return taken;
}

std::string metadata_block(std::string_view text) {
  constexpr std::string_view kKey = "metadata:";
  std::string block;
  for (const std::string_view line : entry_lines(text, Markers::kPadded, {"metadata"})) {
    // What follows the key on its own line is kept, since a JSON value may begin there. An
    // indented "metadata:" further down does not start with the key and stays whole.
    block.append(line.starts_with(kKey) ? line.substr(kKey.size()) : line).push_back('\n');
  }
  return block;
}

// `text` is trimmed.
std::string without_trailing_commas(std::string_view text) {
  std::string repaired;
  bool in_string = false;
  bool is_escaped = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A comma is dropped when the next character after any white space closes an object or a list,
    // so {"a":[1,],} becomes {"a":[1]}. Commas within strings stay.
    if (c == ',' && !in_string) {
      const std::string_view rest = trim(text.substr(i + 1));
      if (rest.starts_with('}') || rest.starts_with(']')) continue;
    }
    if (c == '"' && !is_escaped) in_string = !in_string;
    // A backslash escapes one character only: the second of two clears the flag, so a quote after
    // them ends the string.
    is_escaped = in_string && !is_escaped && c == '\\';
    repaired += c;
  }
  return repaired;
}

void add_command(Names& names, std::string_view name) {
  // The limit holds for each set by itself. Further names are dropped without an error.
  if (names.size() == kMaxCommands) return;
  // A slash is not among the accepted characters and a leading dot is refused, so neither
  // "../tool" nor ".." becomes a command to look up.
  if (is_ascii_word(name, "._+-") && name.size() <= 64 && name[0] != '-' && name[0] != '.') {
    names.emplace(name);
  }
}

void add_commands(Names& names, const Json& list) {
  for (const Json& name : list) {
    if (name.is_string()) add_command(names, name.get_ref<const std::string&>());
  }
}

// People copy these into a shell, so a package's name must not be an option or hold its syntax.
std::optional<std::string> install_hint(const Json& entry) {
  static constexpr struct {
    std::string_view kind, key, command;
  } kHints[] = {{"uv", "package", "uv tool install "},
                {"brew", "formula", "brew install "},
                {"brew", "package", "brew install "},
                {"node", "package", "npm install -g "},
                {"npm", "package", "npm install -g "}};
  // The rows are tried in order, so for brew an acceptable formula wins over a package.
  // {"kind":"uv","package":"ruff"} gives "uv tool install ruff", while the package "--force" gives
  // no hint.
  for (const auto& [kind, key, command] : kHints) {
    if (string_member(entry, "kind") != kind) continue;
    const std::string name = string_member(entry, key).value_or("");
    if (is_ascii_word(name, "._+-@/") && name.size() <= 100 && name[0] != '-') {
      return std::string(command) + name;
    }
  }
  return std::nullopt;
}

// Declarations may stand at any depth, under keys of each publisher's own.
void walk(const Json& value, Declarations& found) {
  if (!value.is_structured()) return;
  const Json& needs = member_or_null(value, "requires");
  add_commands(found.required, elements_of(needs, "bins"));
  add_commands(found.any_of, elements_of(needs, "anyBins"));
  for (const Json& entry : elements_of(value, "install")) {
    if (auto hint = install_hint(entry)) found.hints.insert(std::move(*hint));
  }
  for (const auto& [key, member] : value.items()) {
    // These two were read above, and nothing deeper inside them counts. Lists are walked as well,
    // with their indexes as keys.
    if (key != "requires" && key != "install") walk(member, found);
  }
}

// Reads a line like "bins: [jq, 'curl']".
void add_flow_list(Names& names, std::string_view line, std::string_view key) {
  if (!line.starts_with(key)) return;
  const std::string_view list = trim(line.substr(key.size()));
  if (!list.starts_with('[') || !list.ends_with(']')) return;
  for (std::string_view item : split(list.substr(1, list.size() - 2), ',')) {
    item = trim(item);
    // Strips the quotes at both ends. An item that is empty or nothing but quotes has no first
    // character to keep and is skipped.
    const size_t first = item.find_first_not_of("'\"");
    if (first == item.npos) continue;
    add_command(names, item.substr(first, item.find_last_not_of("'\"") + 1 - first));
  }
}

void collect(std::string_view block, Declarations& found) {
  // JSON keeps its structure, so only names under "requires" count. Text that does not parse is
  // searched for one-line lists at any indentation, and that way finds no install hints.
  if (const auto value = parse_json(without_trailing_commas(trim(block)))) {
    return walk(*value, found);
  }
  for (const std::string_view line : split(block, '\n')) {
    add_flow_list(found.required, trim(line), "bins:");
    add_flow_list(found.any_of, trim(line), "anyBins:");
  }
}

// An application that the desktop started has little of the user's own path.
std::vector<Path> search_directories(const std::optional<Path>& user_home) {
  std::vector<Path> directories = search_path();
  // Duplicates and order do no harm, because check_runtime keeps only whether a command was found,
  // not where.
  directories.insert(directories.end(),
                     {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin", "/opt/local/bin"});
  if (!user_home) return directories;
  for (const char* name : {".local/bin", ".cargo/bin", ".bun/bin", ".npm-global/bin"}) {
    directories.push_back(*user_home / name);
  }
  return directories;
}

}  // namespace

std::optional<RuntimeCheck> check_runtime(FileSystem& files, const std::optional<Path>& user_home,
                                          std::span<const std::string> texts) {
  Declarations declared;
  for (const std::string& text : texts) collect(metadata_block(text), declared);
  // Install hints alone do not make a check: without a command to look up there is nothing that
  // they could help with.
  if (declared.required.empty() && declared.any_of.empty()) return std::nullopt;

  const std::vector<Path> directories = search_directories(user_home);
  const auto look_up = [&](const Names& names) {
    std::vector<CommandCheck> checks;
    for (const std::string& name : names) {
      // Every any_of command gets its own answer. Whether one of them is enough is not decided
      // here.
      checks.push_back({name, find_executable(files, name, directories).has_value()});
    }
    return checks;
  };
  return RuntimeCheck{.required = look_up(declared.required),
                      .any_of = look_up(declared.any_of),
                      .hints = {declared.hints.begin(), declared.hints.end()}};
}

std::optional<std::string> declared_requirements(std::optional<std::string_view> text,
                                                 const std::optional<std::string>& lead) {
  // The lines are views into the given text, which has to live until they are joined below.
  const auto lines = entry_lines(text.value_or(""), Markers::kExact, {"metadata", "compatibility"});
  if (lines.empty()) return lead;
  return fmt::format("{}SKILL.md 元数据 / 兼容性声明（平台原文）：\n{}", lead ? *lead + "\n\n" : "",
                     fmt::join(lines, "\n"));
}

}  // namespace orvana
