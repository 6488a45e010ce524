#include <algorithm>

#include "base/text.h"
#include "remote_artifact/file_kinds.h"
#include "remote_artifact/workspace_paths.h"
#include "remote_bridge/dispatch.h"

namespace orvana {
namespace {

constexpr size_t kListedEntries = 35;

std::string effort_label(const RemoteReasoningEffort& effort) {
  if (effort.text() == "medium") return "均衡（medium）";
  if (effort.text() == "high") return "深度（high）";
  return effort.text();
}

std::string describe_status(const Dispatch& dispatch) {
  const RemoteSessionRecord& record = dispatch.snapshot.record;
  const bool read_only = dispatch.snapshot.sandbox_mode == RemoteSandboxMode::kReadOnly;
  using fmt::arg;
  return fmt::format(
      "本机 Codex 远程桥接在线\n• 接入通道：官方直连专线（已锁定）\n• 常驻预热引擎：{engine}\n"
      "• 当前模型：{model}\n• 思考速度档：{effort}\n• 工作目录：{cwd}\n• 会话线程：{thread}\n"
      "• 执行权限：{access}\n• 自动预览托管：{publish}（{preview_base}）\n"
      "• 最近预览：{last_preview}\n• Codex CLI：{cli}",
      arg("engine", dispatch.bridge.turn_runner.is_warm() ? "已预热（app-server 零冷启动）"
                                                          : "待机（首条任务自动预热）"),
      arg("model", record.model_override.value_or(
                       dispatch.context.preferred_model.value_or("默认配置模型"))),
      arg("effort", effort_label(dispatch.snapshot.effort)), arg("cwd", record.cwd),
      arg("thread",
          record.thread_id ? first_characters(*record.thread_id, 12) : "新会话（尚未建立）"),
      arg("access", read_only ? "只读模式（仅查代码与问答）" : "工作区可写（可改代码、跑测试）"),
      arg("publish", dispatch.snapshot.auto_publish_preview ? "开启" : "关闭"),
      arg("preview_base", dispatch.snapshot.preview_base_url),
      arg("last_preview", record.last_preview_url.value_or("暂无")),
      arg("cli", dispatch.cli_path() ? "已就绪" : "未检测到（自动走极速直连模式）"));
}

void leave_thread(RemoteSessionRecord& record) {
  record.thread_id.reset();
  ++record.generation;
}

std::string start_afresh(const Dispatch& dispatch) {
  dispatch.session.update_existing([](RemoteSessionRecord& record) {
    leave_thread(record);
    record.last_preview_slug = record.last_preview_edit_token = record.last_preview_url =
        std::nullopt;
    record.fast_history.clear();
  });
  return "已开启全新 Codex 会话，下一条消息将从干净上下文开始。";
}

Result<std::string> change_directory(const Dispatch& dispatch, std::string_view target) {
  const std::string directory =
      TRY(resolve_directory_path(dispatch.codex(), dispatch.snapshot.record.cwd, target));
  dispatch.session.update([&](RemoteSessionRecord& record) {
    leave_thread(record);
    record.cwd = directory;
  });
  return fmt::format("已切换工作目录为：{}\n（已自动为你开启该目录的新会话）", directory);
}

Result<std::string> change_model(const Dispatch& dispatch, std::string_view model) {
  const auto& available = dispatch.context.available_models;
  if (model.empty()) {
    return fail("用法：/model <精确模型 ID>（或 /model default）\n可用模型：{}",
                available.empty() ? "暂无可用模型目录，请先在电脑端刷新。" : join(available, ", "));
  }
  if (equals_ignoring_ascii_case(model, "default")) {
    dispatch.session.update([](RemoteSessionRecord& record) { record.model_override.reset(); });
    return fmt::format("已恢复启动器默认模型：{}；不会改变桌面个人/中转模式。",
                       dispatch.context.preferred_model.value_or("尚未选择模型"));
  }
  dispatch.session.open();
  TRY(selected_model(model, available));
  dispatch.session.update(
      [&](RemoteSessionRecord& record) { record.model_override = std::string(model); });
  return fmt::format("已将当前会话模型切换为：{}", model);
}

Result<std::string> model_for_effort(const Dispatch& dispatch) {
  const BridgeRuntimeContext& context = dispatch.context;
  auto model = dispatch.snapshot.record.model_override;
  if (!model) model = context.preferred_model;
  if (!model && !context.available_models.empty()) model = context.available_models.front();
  if (!model) return fail("没有已选模型，请刷新模型目录并先选择模型。");
  return selected_model(*model, context.available_models);
}

Result<std::string> change_effort(const Dispatch& dispatch, std::string_view name) {
  dispatch.session.open();
  const std::string model = TRY(model_for_effort(dispatch));
  const auto effort = RemoteReasoningEffort::parse(name);
  if (!effort) {
    const auto usable =
        supported_reasoning_efforts(model, dispatch.context.capabilities, dispatch.codex().clock());
    return fail("用法：/effort <当前目录声明的档位>\n模型 `{}` 可用档位：{}", model,
                usable.empty() ? "未知或当前路径不支持" : join(usable, " | "));
  }
  const auto decision = TRY(decide_request(dispatch, model, *effort));
  dispatch.session.update([&](RemoteSessionRecord& record) { record.reasoning_effort = effort; });
  if (decision.reasoning_effort) {
    return fmt::format("已切换当前会话思考档位为：{}", effort_label(*effort));
  }
  return fmt::format("已保存档位 {}，但当前模型能力未知；请求时不会发送推理参数。",
                     effort_label(*effort));
}

Result<std::string> list_directory(const Dispatch& dispatch, std::string_view target) {
  FileSystem& files = dispatch.codex().files;
  Path directory = dispatch.snapshot.record.cwd;
  if (!target.empty()) directory = TRY(resolve_directory_path(dispatch.codex(), directory, target));

  std::vector<std::string> lines;
  for (const std::string& name : TRY(files.list(directory).context("读取目录失败：{}"))) {
    if (name.starts_with('.')) continue;
    const auto status = files.status(directory / name, Links::kKeep);
    const bool is_directory = status && status->kind == FileStatus::Kind::kDirectory;
    lines.push_back(to_valid_utf8(is_directory ? "📁 " + name + "/" : "📄 " + name));
  }
  const size_t count = lines.size();
  if (count == 0) return fmt::format("目录 `{}` 为空。", directory);
  std::ranges::sort(lines);
  lines.resize(std::min(count, kListedEntries));
  return fmt::format("当前目录 `{}`（共 {} 项）：\n{}", directory, count, join(lines, "\n"));
}

Reply handle_fast_command(const Dispatch& dispatch, std::string_view prompt) {
  if (prompt.empty()) {
    return fail(
        "用法：/fast <你的需求>\n例如：/fast 帮我做一个手机触屏版贪吃蛇网页\n"
        "（极速直连模式跳过本地目录扫描，首字 1.5~3 秒，生成网页自动附手机可玩链接）");
  }
  const std::string model = TRY(choose_model(dispatch, "尚未选择模型；不会替你自动选择。"));
  return run_fast_mode_turn(dispatch, model, prompt);
}

std::string stop_running_turn(const Dispatch& dispatch) {
  return dispatch.bridge.cancel_handles.cancel(dispatch.session.key())
             ? "已中断当前正在执行的 Codex 任务。"
             : "当前没有正在执行的任务。";
}

// The reply of a command that answers with text alone, with or without its argument.
template <auto answer>
Reply in_text(const Dispatch& dispatch, [[maybe_unused]] std::string_view argument) {
  if constexpr (std::invocable<decltype(answer), const Dispatch&>) {
    return RemoteTurnResponse::text_only(answer(dispatch));
  } else {
    return RemoteTurnResponse::text_only(TRY(answer(dispatch, argument)));
  }
}

using enum ParsedSlashCommand::Kind;
using enum Waits;

constexpr ChatCommand kChatCommands[] = {
    {kHelp, "/help /h /菜单 /帮助", "", "", kEarlierMessages,
     in_text<[](const Dispatch&) { return chat_commands_help(); }>},
    {kFast, "/fast /快 /极速", "<需求>",
     "极速直连模式（跳过目录扫描，首字 1.5~3s，写小游戏/问答最快）", kChat, handle_fast_command},
    {kEffort, "/effort /speed /速度 /思考", "<档位>",
     "选择当前目录声明的推理档位（如 low、high、xhigh）；/effort 查看可用值", kEarlierMessages,
     in_text<change_effort>},
    {kPreview, "/preview /play /预览", "[文件]", "立即发布本机 HTML/Markdown 为手机预览链接", kChat,
     handle_preview_command},
    {kGet, "/get /send /下载 /发送", "<文件>", "把电脑文件/图片直接发送到微信", kEarlierMessages,
     handle_get_file_command},
    {kLs, "/ls /files /文件", "[目录]", "查看工作区文件列表", kEarlierMessages,
     in_text<list_directory>},
    {kCd, "/cd /dir /目录", "<目录>", "切换本机项目工作目录（支持 ~）", kEarlierMessages,
     in_text<change_directory>},
    {kModel, "/model /模型", "<名称>", "切换模型（发 /model default 恢复默认）", kEarlierMessages,
     in_text<change_model>},
    {kStatus, "/status /状态", "", "查看在线状态、预热引擎、目录与最近预览链接", kEarlierMessages,
     in_text<describe_status>},
    {kNew, "/new /reset /新会话", "", "清空上下文，开启全新会话", kEarlierMessages,
     in_text<start_afresh>},
    {kStop, "/stop /cancel /停止", "", "立即中断正在运行的任务", kNothing,
     in_text<stop_running_turn>},
    {kPair, "/pair /bind /绑定", "", "", kEarlierMessages,
     in_text<[](const Dispatch&) -> std::string {
       return "你已完成授权配对，无需重复绑定。发送 /help 查看指令。";
     }>},
};

// Each kind once, so that every command that is parsed has its row. That each row has its answer,
// a test checks: a sanitized build cannot compare a function's address while it compiles.
constexpr bool declares_each_kind_once() {
  for (size_t kind = 0; kind < static_cast<size_t>(kCount); ++kind) {
    const auto has_kind = [&](const ChatCommand& command) {
      return static_cast<size_t>(command.kind) == kind;
    };
    if (std::ranges::count_if(kChatCommands, has_kind) != 1) return false;
  }
  return std::size(kChatCommands) == static_cast<size_t>(kCount);
}
static_assert(declares_each_kind_once());

}  // namespace

std::span<const ChatCommand> chat_commands() {
  return kChatCommands;
}

Reply handle_get_file_command(const Dispatch& dispatch, std::string_view argument) {
  if (!dispatch.can_return_files()) return fail("当前通道不支持回传文件，请在微信中使用 /get。");
  const Path path =
      TRY(resolve_file_in_workspace(dispatch.codex(), dispatch.snapshot.record.cwd, argument))
          .path();
  const std::string name = find_invalid_utf8(path.filename().native()) ? "file" : path.filename();
  const auto status = dispatch.codex().files.status(path, Links::kFollow);
  const uint64_t size = status ? status->size : 0;
  const std::string too_large =
      fmt::format("文件 `{}` 超过 20MB 发送上限（当前 {:.1f} MB）。", name, size / 1048576.0);
  if (size > kMaxAttachmentBytes) return fail("{}", too_large);
  // Refused at once when it holds a key; the channel reads and checks it again as it sends it.
  TRY(read_outgoing_file(dispatch.codex(), path, kMaxAttachmentBytes, too_large));
  return RemoteTurnResponse{.text = fmt::format("📎 正在发送本机文件：`{}`（{} KB）", name,
                                                std::max<uint64_t>(size / 1024, 1)),
                            .attachments = {{path, name, is_image_extension(path)}}};
}

}  // namespace orvana
