/*
 * Answers a chat without Codex: the prompt and the recent history go straight to the relay, and
 * file blocks in the answer become saved files and, if wanted, a preview. run_fast_mode_turn
 * builds the request, ask streams the answer while the chat can cancel it, and deliver_files
 * saves, checks and publishes. A request that fails ends the turn before the history is touched,
 * whereas trouble with saving or publishing only adds a note to the reply.
 */
#include <algorithm>

#include "base/text.h"
#include "codex_config/homes.h"
#include "codex_config/phone_home.h"
#include "remote_artifact/preview_bundle.h"
#include "remote_artifact/workspace_paths.h"
#include "remote_bridge/dispatch.h"
#include "remote_bridge/fast_request.h"

namespace orvana {
namespace {

// Both history limits count single messages, not exchanges: 16 kept are 8 prompts with their
// answers, and 8 sent are the last 4 of these pairs, to which the new prompt is added.
constexpr size_t kKeptHistory = 16;
constexpr size_t kSentHistory = 8;
// These limits apply to what is remembered, not to what is sent or shown now: a prompt of 1500
// characters goes out whole, but later requests carry its first 1200.
constexpr size_t kKeptPromptLength = 1200;
constexpr size_t kKeptAnswerLength = 4000;
constexpr size_t kTitleLength = 32;

using Artifacts = std::vector<ExtractedCodeArtifact>;

std::vector<FastChatTurn> last_turns(const std::vector<FastChatTurn>& history, size_t count) {
  // The minimum keeps the start from falling before the beginning: of 5 turns with a count of 8
  // all 5 are returned, of 20 the last 8.
  return {history.end() - std::min(count, history.size()), history.end()};
}

Result<std::string> relay_key(const Dispatch& dispatch) {
  const CodexContext& codex = dispatch.codex();
  const Path home = TRY(resolve_codex_home(codex, dispatch.context.custom_codex_home)
                            .context("极速模式初始化失败：{}"));
  const auto key = find_relay_key(codex, home);
  if (!key) {
    return fail(
        "电脑端尚未激活中转 API 密钥（中转配置目录未进入 API Key 模式），请先在启动器完成激活。");
  }
  // Checks the very key that is about to be sent, since the capabilities in the context were
  // learned under the key of that time.
  TRY(dispatch.context.ensure_credential_scope(codex.product, key));
  return *key;
}

Result<FastAnswer> ask(const Dispatch& dispatch, const FastRequest& request) {
  if (request.decision.responses_support == SupportState::kUnknown) {
    dispatch.report_status(fmt::format(
        "模型 `{}` 的 Responses 协议兼容性未知，本次仅按明示能力组装请求。", request.model));
  }
  if (!request.decision.reasoning_effort) {
    dispatch.report_status("该模型的推理参数形式或档位未获确认，本次不发送推理参数。");
  }
  // Lives until the function returns, so a stop from the chat reaches the relay request while it
  // streams.
  const CancelHandles::Registration registration(dispatch.bridge.cancel_handles,
                                                 dispatch.session.key(), dispatch.exit);
  dispatch.report_status("⚡ 极速直连模式正在生成中…");
  auto answer = ask_relay(request, dispatch.progress, registration.cancelled());
  // Asked before the answer is looked at, so a stop wins even over a complete answer, and nothing
  // of it is saved or remembered.
  if (registration.cancelled().stop_requested()) return fail("极速生成任务已按指令中断。");
  return answer;
}

std::string show_unsaved(const Artifacts& files) {
  std::string text;
  for (const ExtractedCodeArtifact& file : files) {
    text += fmt::format("\n\n只读模式生成文本（{}，未保存到任务工作区）：\n```\n{}\n```",
                        file.file_name, file.content);
  }
  return text + "\n\n（只读模式：以上生成文本未保存到任务工作区，也未发布预览。）";
}

// One file a name, the later one winning, in the order in which the names first came.
std::vector<PublishableFile> files_by_name(const Artifacts& artifacts) {
  std::vector<PublishableFile> files;
  for (const ExtractedCodeArtifact& artifact : artifacts) {
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name. `a/b/page.html` gives `page.html`, and `out/` gives an empty name, replaced below.
    std::string name = artifact.file_name.substr(artifact.file_name.find_last_of("/\\") + 1);
    if (name.empty()) name = "index.html";
    const auto same = std::ranges::find(files, name, &PublishableFile::path);
    if (same == files.end()) {
      files.push_back({std::move(name), artifact.content});
    } else {
      same->bytes = artifact.content;
    }
  }
  return files;
}

// The reason why the file may not be saved, given the size of those before it.
std::optional<std::string_view> refusal(const PublishableFile& file, size_t position,
                                        size_t bytes_before) {
  // Such a file is read by the shell, git or a server when it sits in a home or a project.
  if (file.path.starts_with('.')) return "文件名以“.”开头，可能是配置文件";
  // Positions count from 0, so the file at position `kMaxBundleFiles` is the first one too many.
  if (position >= kMaxBundleFiles) return "一次最多保存 30 个文件";
  // Each earlier file has passed this test, so `bytes_before` is never above the limit and the
  // subtraction cannot wrap. With 5 of the 8 MiB used, a file of 3 MiB still fits and one byte
  // more does not.
  if (file.bytes.size() > kMaxBundleBytes - bytes_before) return "生成内容合计超过 8 MiB";
  return std::nullopt;
}

// No sandbox stands between the model and the disk here: only a name's last part is used, and the
// writer follows no link. A bundle that is refused writes none of its files.
Result<PublishableBundle> save_fast_artifacts(FileSystem& files, const Path& directory,
                                              const Artifacts& artifacts) {
  PublishableBundle bundle{.files = files_by_name(artifacts)};
  size_t bytes = 0;
  for (size_t i = 0; i < bundle.files.size(); ++i) {
    const PublishableFile& file = bundle.files[i];
    if (const auto reason = refusal(file, i, bytes)) {
      return fail("保存生成文件 {} 失败：{}", directory / file.path, *reason);
    }
    bytes += file.bytes.size();
  }
  for (const PublishableFile& file : bundle.files) {
    TRY(files.write(directory / file.path, file.bytes, Access::kDefault)
            .context("保存生成文件 {} 失败：{}", directory / file.path));
  }
  // Needs at least one file, which deliver_files ensures by returning early on an empty list. The
  // name that came first in the answer becomes the entry.
  bundle.entry = bundle.files.front().path;
  bundle.entry_path = directory / bundle.entry;
  return bundle;
}

std::optional<PublishedPreview> deliver_files(const Dispatch& dispatch, const FastRequest& request,
                                              const Artifacts& files, RemoteTurnResponse& reply) {
  if (files.empty()) return std::nullopt;
  // An answer made up of file blocks alone is empty once they are stripped, so the reply needs a
  // sentence of its own.
  if (reply.text.empty()) {
    reply.text = fmt::format("⚡ 已为你极速生成 {}！", files.front().file_name);
  }
  // Nothing is written in read-only mode; the chat gets the contents as text instead.
  if (dispatch.snapshot.sandbox_mode == RemoteSandboxMode::kReadOnly) {
    reply.text += show_unsaved(files);
    return std::nullopt;
  }
  const Path directory = dispatch.session.usable_directory(dispatch.snapshot);
  auto bundle = save_fast_artifacts(dispatch.codex().files, directory, files);
  if (!bundle) reply.text += fmt::format("\n\n（生成内容未能保存到工作区：{}）", bundle.error());
  if (!bundle || !dispatch.snapshot.auto_publish_preview) return std::nullopt;

  for (const PublishableFile& file : bundle->files) {
    const auto refused =
        refuse_key_holding_bytes(dispatch.codex(), directory / file.path, file.bytes);
    // `refused` is false when the file was refused and then holds the reason. One such file keeps
    // the whole bundle from being published, though the files stay saved.
    if (!refused) {
      reply.text += fmt::format("\n\n（未发布手机预览：{}）", refused.error());
      return std::nullopt;
    }
  }
  // The last input is the current prompt, which run_fast_mode_turn adds after the history, so the
  // title comes from this request.
  bundle->title = first_characters(request.input.back().content, kTitleLength);
  auto preview = publish_preview(dispatch, *bundle, request.key);
  if (preview) {
    reply.preview_url = preview->url;
    reply.text += fmt::format(
        "\n\n🎮 手机直接打开体验：\n{}\n💡 直接回复修改需求即可原地更新该链接", preview->url);
  } else if (dispatch.can_return_files() &&
             WorkspaceFile::admit(dispatch.codex(), directory, bundle->entry_path)) {
    reply.attachments.push_back({bundle->entry_path, bundle->entry});
    reply.text += fmt::format("\n\n（预览链接暂不可用：{}，已回传 HTML 文件）", preview.error());
  } else {
    reply.text += fmt::format("\n\n（预览链接暂不可用：{}）", preview.error());
  }
  return std::move(preview).ok();
}

void remember_exchange(std::vector<FastChatTurn>& history, std::string_view prompt,
                       std::string_view answer) {
  history.push_back({"user", std::string(first_characters(prompt, kKeptPromptLength))});
  history.push_back({"assistant", std::string(first_characters(answer, kKeptAnswerLength))});
  // last_turns builds a new vector before the assignment, so `history` can be both source and
  // target.
  history = last_turns(history, kKeptHistory);
}

}  // namespace

Reply run_fast_mode_turn(const Dispatch& dispatch, const std::string& model,
                         std::string_view prompt) {
  FastRequest request{.relay_url = dispatch.codex().product.relay_url,
                      .secrets = dispatch.codex().secrets,
                      .network = dispatch.network(),
                      .model = model,
                      .input = last_turns(dispatch.snapshot.record.fast_history, kSentHistory)};
  request.input.push_back({"user", std::string(prompt)});
  request.key = TRY(relay_key(dispatch));
  request.decision = TRY(decide_request(dispatch, model, dispatch.snapshot.effort));
  const FastAnswer answer = TRY(ask(dispatch, request));

  auto reply = RemoteTurnResponse::text_only(strip_extracted_file_blocks(answer.text));
  std::optional<PublishedPreview> preview;
  if (!answer.files.empty()) preview = deliver_files(dispatch, request, answer.files, reply);
  if (reply.text.empty()) reply.text = "⚡ 已完成生成。";
  if (answer.shortfall) reply.text += fmt::format("\n\n（{}）", *answer.shortfall);
  dispatch.session.finish_turn(dispatch.snapshot, [&](RemoteSessionRecord& record) {
    // The unstripped answer is remembered, cut to its limit, so a later request also carries the
    // beginning of the code that the reply no longer shows.
    remember_exchange(record.fast_history, prompt, answer.text);
    remember_preview(record, preview);
  });
  return reply;
}

}  // namespace orvana
