#include "codex_config/homes.h"
#include "codex_config/phone_home.h"
#include "remote_artifact/preview_urls.h"
#include "remote_artifact/workspace_paths.h"
#include "remote_bridge/dispatch.h"

namespace orvana {
namespace {

Reply show_last_preview(const SessionSnapshot& session) {
  if (!session.record.last_preview_url) {
    return fail(
        "用法：/preview <文件路径>\n例如：/preview snake.html（支持 HTML / SVG / Markdown）");
  }
  TRY(validate_saved_preview_url(session.preview_addresses,
                                 session.record.last_preview_slug.value_or(""),
                                 *session.record.last_preview_url)
          .context("历史预览链接已失效或不安全，请重新发布：{}"));
  return RemoteTurnResponse::text_only(fmt::format(
      "最近一次发布的手机预览链接：\n{}\n如需发布指定文件，请发送：/preview <相对或绝对路径>",
      *session.record.last_preview_url));
}

}  // namespace

Reply handle_preview_command(const Dispatch& dispatch, std::string_view argument) {
  const CodexContext& codex = dispatch.codex();
  if (argument.empty()) return show_last_preview(dispatch.snapshot);

  const auto bundle = TRY(collect_bundle_from_entry(
      codex, TRY(resolve_file_in_workspace(codex, dispatch.snapshot.record.cwd, argument)),
      dispatch.exit));
  if (!bundle) {
    return fail(
        "仅支持预览 .html / .htm / .svg / .md 文件（且总大小不超过 8MB）。"
        "如需原文件请发送 /get <文件名>。");
  }
  const auto key =
      find_relay_key(codex, TRY(resolve_codex_home(codex, dispatch.context.custom_codex_home)));
  if (!key) return fail("请先在电脑端启动器激活中转 API 密钥。");

  const PublishedPreview preview = TRY(publish_preview(dispatch, *bundle, *key));
  dispatch.session.finish_turn(
      dispatch.snapshot, [&](RemoteSessionRecord& record) { remember_preview(record, preview); });
  std::string text =
      fmt::format("✅ 已将 {} 发布为手机直开预览链接：\n{}", preview.entry, preview.url);
  text += describe_left_out(*bundle);
  return RemoteTurnResponse{.text = std::move(text), .preview_url = preview.url};
}

Result<PublishedPreview> publish_preview(const Dispatch& dispatch, const PublishableBundle& bundle,
                                         const std::string& key) {
  const PublishOptions options{
      .addresses = dispatch.snapshot.preview_addresses,
      .api_key = key,
      .previous_slug = dispatch.snapshot.record.last_preview_slug,
      .previous_edit_token = dispatch.snapshot.record.last_preview_edit_token,
      .network = dispatch.network()};
  return publish_bundle_to_preview(bundle, options, dispatch.exit);
}

void remember_preview(RemoteSessionRecord& record, const std::optional<PublishedPreview>& preview) {
  if (!preview) return;
  record.last_preview_slug = preview->slug;
  record.last_preview_edit_token = preview->edit_token;
  record.last_preview_url = preview->url;
}

}  // namespace orvana
