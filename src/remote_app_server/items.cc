#include "remote_app_server/items.h"

#include <algorithm>

#include "base/text.h"

namespace orvana {
namespace {

constexpr size_t kCommandLength = 48;

bool has_type(const Json& item, std::initializer_list<std::string_view> types) {
  return is_one_of(string_member(item, "type").value_or(""), types);
}

bool is_file_change(const Json& item) {
  return has_type(item, {"fileChange", "file_change"});
}

std::optional<std::string> extract_item_text(const Json& item) {
  if (auto text = text_member(item, {"text"})) return text;
  std::vector<std::string> parts;
  for (const Json& part : elements_of(item, "content")) {
    if (auto text = string_member(part, "text")) parts.push_back(*std::move(text));
  }
  return trimmed_or_none(join(parts, "\n"));
}

std::vector<std::string> extract_changed_paths(const Json& item) {
  std::vector<std::string> paths;
  const auto add_path_of = [&](const Json& change) {
    if (auto path = text_member(change, {"path", "file_path"})) paths.push_back(*std::move(path));
  };
  std::ranges::for_each(elements_of(item, "changes"), add_path_of);
  add_path_of(item);
  return paths;
}

}  // namespace

bool is_command_item(const Json& item) {
  return has_type(item, {"commandExecution", "command_execution"});
}

std::optional<std::string> describe_item_progress(const Json& item) {
  if (is_command_item(item)) {
    const auto command = text_member(item, {"command"});
    if (!command) return "正在执行终端命令…";
    return fmt::format("正在运行命令：`{}`", first_characters(*command, kCommandLength));
  }
  if (is_file_change(item)) {
    const auto paths = extract_changed_paths(item);
    return paths.empty() ? "正在修改项目文件…" : fmt::format("正在写入文件：`{}`", paths.front());
  }
  if (has_type(item, {"webSearch", "web_search"})) return "正在检索相关资料…";
  return std::nullopt;
}

std::optional<std::string> extract_error_message(const Json& event) {
  const Json* error = find_member(event, "error");
  return text_member(error && !find_member(event, "message") ? *error : event, {"message"});
}

std::vector<std::string> CompletedItems::add(const Json& item) {
  if (has_type(item, {"assistant_message", "agentMessage", "agent_message"})) {
    if (auto text = extract_item_text(item)) agent_texts.push_back(*std::move(text));
  }
  const auto status = string_member(item, "status");
  if (!is_file_change(item) || status == "failed" || status == "declined") return {};

  const size_t known = changed_files.size();
  for (std::string& path : extract_changed_paths(item)) {
    if (std::ranges::count(changed_files, path) == 0) changed_files.push_back(std::move(path));
  }
  return {changed_files.begin() + known, changed_files.end()};
}

std::string CompletedItems::text() const {
  return join(agent_texts, "\n\n");
}

}  // namespace orvana
