#include "remote_app_server/items.h"

#include <algorithm>

#include "base/text.h"
#include "remote_types/secret_masks.h"

namespace orvana {
namespace {

constexpr size_t kShownCommandCharacters = 48;

constexpr std::pair<std::string_view, ItemKind> kItemTypes[] = {
    {"agentMessage", ItemKind::kAgentMessage},      {"agent_message", ItemKind::kAgentMessage},
    {"assistant_message", ItemKind::kAgentMessage}, {"commandExecution", ItemKind::kCommand},
    {"command_execution", ItemKind::kCommand},      {"fileChange", ItemKind::kFileChange},
    {"file_change", ItemKind::kFileChange},         {"webSearch", ItemKind::kWebSearch},
    {"web_search", ItemKind::kWebSearch},
};

std::optional<std::string> extract_item_text(const Json& item) {
  if (auto text = text_member(item, {"text"})) return text;
  std::string lines;
  for (const Json& part : elements_of(item, "content")) {
    if (const auto text = string_member(part, "text")) lines += *text + '\n';
  }
  return trimmed_or_none(lines);
}

std::vector<std::string> extract_changed_paths(const Json& item) {
  std::vector<std::string> paths;
  const auto add_path_of = [&](const Json& change) {
    if (auto path = text_member(change, {"path", "file_path"})) {
      paths.push_back(std::move(*path));
    }
  };
  std::ranges::for_each(elements_of(item, "changes"), add_path_of);
  add_path_of(item);
  return paths;
}

// Other items have paths too, such as a picture that Codex only looked at.
bool has_changed_files(const Json& item) {
  const auto status = string_member(item, "status");
  return item_kind(item) == ItemKind::kFileChange && status != "failed" && status != "declined";
}

}  // namespace

std::optional<std::string> first_present_text(const Json& value,
                                              std::initializer_list<std::string_view> members) {
  for (const std::string_view path : members) {
    const Json* found = &value;
    for (const std::string_view name : split(path, '.')) {
      if (found) found = find_member(*found, name);
    }
    if (found) return found->is_string() ? std::optional(found->get<std::string>()) : std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> extract_error_message(const Json& event) {
  const auto message = first_present_text(event, {"message", "error.message"});
  if (!message) return std::nullopt;
  return std::string(trim(*message));
}

ItemKind item_kind(const Json& item) {
  const auto type = string_member(item, "type");
  for (const auto& [name, kind] : kItemTypes) {
    if (type == name) return kind;
  }
  return ItemKind::kOther;
}

std::optional<std::string> describe_item_progress(const Json& item, const SecretFilter& secrets) {
  switch (item_kind(item)) {
    case ItemKind::kCommand: {
      const auto command = text_member(item, {"command"});
      if (!command) return "正在执行终端命令…";
      return fmt::format("正在运行命令：`{}`",
                         masked_prefix(secrets, *command, kShownCommandCharacters));
    }
    case ItemKind::kFileChange: {
      const auto paths = extract_changed_paths(item);
      if (paths.empty()) return "正在修改项目文件…";
      return fmt::format("正在写入文件：`{}`", paths.front());
    }
    case ItemKind::kWebSearch:
      return "正在检索相关资料…";
    default:
      return std::nullopt;
  }
}

std::vector<std::string> CompletedItems::add(const Json& item) {
  if (item_kind(item) == ItemKind::kAgentMessage) {
    if (const auto text = extract_item_text(item)) {
      if (!text_.text().empty()) text_.append("\n\n");
      text_.append(*text);
    }
  }
  if (!has_changed_files(item)) return {};
  std::vector<std::string> fresh;
  for (const std::string& path : extract_changed_paths(item)) {
    if (std::ranges::find(changed_files_, path) != changed_files_.end()) continue;
    changed_files_.push_back(path);
    fresh.push_back(path);
  }
  return fresh;
}

}  // namespace orvana
