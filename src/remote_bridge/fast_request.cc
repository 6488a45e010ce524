/*
 * Sends a fast mode request to the relay and turns the event stream that comes back into an
 * answer. ask_relay feeds each chunk to a FastStream and judges the outcome once reading ends. An
 * answer that broke off is reduced to its usable parts, with the reason as its shortfall, and
 * becomes an error when nothing usable is left.
 */
#include "remote_bridge/fast_request.h"

#include "base/text.h"
#include "net/json_exchange.h"
#include "remote_bridge/fast_stream.h"
#include "remote_types/secret_masks.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kInstructions =
    "你是 Codex 手机极速助手，用户正在手机微信/飞书/QQ 中与你对话。回复简洁清晰。\n"
    "如果用户要求制作小游戏（如贪吃蛇）、网页、工具、可视化或界面，请输出完整的单文件自包含 HTML"
    "（内联所有 CSS/JS、不依赖任何境外 CDN、适配手机竖屏并提供触屏滑动手势与屏幕虚拟方向键），"
    "并严格使用如下包裹标记输出该文件：\n"
    "<<<FILE:index.html>>>\n<!doctype html>...完整代码...\n<<<END_FILE>>>\n"
    "在标记之外仅用 2~3 句简明说明功能与玩法即可，不要贴重复代码。";

constexpr size_t kQuotedBodyLength = 180;

Json request_body(const FastRequest& request) {
  Json body = {{"instructions", kInstructions}, {"model", request.model}, {"stream", true}};
  for (const auto& [role, content] : request.input) {
    body["input"].push_back({{"role", role}, {"content", content}});
  }
  if (const auto& effort = request.decision.reasoning_effort) {
    // The effort goes out under the parameter that the decision names, nested or flat; with
    // another name it is not sent.
    if (request.decision.reasoning_parameter == "reasoning.effort") {
      body["reasoning"]["effort"] = *effort;
    }
    if (request.decision.reasoning_parameter == "reasoning_effort") {
      body["reasoning_effort"] = *effort;
    }
  }
  return body;
}

Result<HttpResponse> open_stream(const FastRequest& request, std::stop_token cancelled) {
  const HttpClientOptions options{
      .network = request.network, .connect_timeout = 10s, .timeout = 240s};
  const HttpClient client = TRY(HttpClient::create(options).context("初始化网络失败：{}"));
  const Url url =
      TRY(Url::parse(fmt::format("{}/responses", trim_trailing(request.relay_url, '/'))));
  const std::vector<HttpHeader> headers = {bearer(request.key), {"Accept", "text/event-stream"}};
  HttpResponse response = TRY(client.send(json_post(url, request_body(request), headers), cancelled)
                                  .context("连接中转直连专线失败：{}"));
  if (response.is_success()) return response;
  // A body that cannot be read counts as empty, so that the HTTP status is still reported. The
  // quoted part is masked, as a server may repeat secrets in it.
  const std::string body = response.read_body(kMaxReplyBytes).value_or("");
  return fail("中转直连返回 HTTP {}：{}", response.status(),
              masked_prefix(request.secrets, trim(body), kQuotedBodyLength));
}

Result<> read_stream(HttpResponse& response, FastStream& stream) {
  while (true) {
    const std::string_view chunk = TRY(response.read_chunk().context("{}"));
    // An empty chunk is the end of the body. Whether the answer was complete by then is for the
    // stream to say.
    if (chunk.empty()) return {};
    TRY(stream.feed(chunk));
  }
}

std::optional<std::string> find_failure(const FastStream& stream, const Result<>& transport) {
  if (stream.error()) return fmt::format("上游模型返回错误：{}", *stream.error());
  // A completed stream outweighs a transport error that follows it. An orderly end without any
  // text is no failure here, as ask_relay reports it as an empty response.
  if (stream.is_completed() || (transport && is_blank(stream.text()))) return std::nullopt;
  return fmt::format("流式连接中途断开：{}", transport ? "响应未完整结束" : transport.error());
}

// Whether the prose of an answer that broke off is still worth sending.
bool keeps_partial_text(const FastStream& stream, const Result<>& transport) {
  if (is_blank(stream.text()) || stream.has_page_code()) return false;
  if (stream.error()) {
    return !stream.text_went_to_chat() && !is_permanent_stream_error(*stream.error());
  }
  // After an orderly but early end the text is kept even if the chat has seen it; after a broken
  // connection only if it has not.
  return transport || !stream.text_went_to_chat();
}

}  // namespace

Result<FastAnswer> ask_relay(const FastRequest& request, const ProgressSink& progress,
                             std::stop_token cancelled) {
  HttpResponse response = TRY(open_stream(request, cancelled));
  FastStream stream(progress);
  const Result<> transport = read_stream(response, stream);

  FastAnswer answer{.text = stream.text(), .files = extract_artifacts_from_text(stream.text())};
  const auto failure = find_failure(stream, transport);
  if (!failure) {
    if (is_blank(answer.text)) return fail("上游模型返回空响应，请稍后重试");
    return answer;
  }
  if (!stream.is_completed()) {
    // Without completion the last file may be cut off, and half a page must not be saved or
    // published.
    std::erase_if(answer.files, std::not_fn(&ExtractedCodeArtifact::is_complete));
  }
  if (answer.files.empty() && !keeps_partial_text(stream, transport)) {
    return std::unexpected(*failure);
  }
  // A completed stream gets here only with an upstream error; if it still gave files, they are
  // delivered without mention of it.
  if (answer.files.empty() || !stream.is_completed()) answer.shortfall = failure;
  return answer;
}

}  // namespace orvana
