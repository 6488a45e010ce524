/*
 * Posts a bundle to the preview service as JSON and reads the answer into a preview with a checked
 * link. An attempt carries its result beside two flags, so what happens next depends on the flags
 * and not on the error text. The retry sits inside the fresh start: if a round of up to two tries
 * ends as forbidden and the target had a slug, the slug is dropped and a second round begins.
 */
#include "remote_artifact/publishing.h"

#include "base/encoding.h"
#include "base/text.h"
#include "base/wait.h"
#include "net/json_exchange.h"
#include "remote_artifact/preview_urls.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;

struct Attempt {
  Result<PublishedPreview> outcome;
  bool is_retryable = false;
  bool is_forbidden = false;
};

Json request_body(const PublishableBundle& bundle, const PreviewTarget& target) {
  Json body = {{"title", bundle.title}, {"entry", bundle.entry}, {"files", Json::array()}};
  for (const PublishableFile& file : bundle.files) {
    body["files"].push_back({{"path", file.path}, {"content_base64", base64_encode(file.bytes)}});
  }
  // The two go together or not at all. `publish_bundle_to_preview` relies on this: clearing the
  // slug alone is enough to ask for a new preview.
  if (!is_blank(target.slug) && !is_blank(target.edit_token)) {
    body["slug"] = trim(target.slug);
    body["edit_token"] = trim(target.edit_token);
  }
  return body;
}

Result<PublishedPreview> read_success(const Json& answer, const PublishableBundle& bundle,
                                      const Url& service) {
  const auto slug = string_member(answer, "slug");
  if (!slug) return fail("预览接口未返回 slug");
  const auto link = string_member(answer, "url");
  if (!link) return fail("预览接口未返回 url");
  const std::string url = TRY(validate_published_preview_url(service, *slug, *link));
  return PublishedPreview{.slug = *slug,
                          .url = url,
                          .edit_token = string_member(answer, "edit_token").value_or(""),
                          .entry = string_member(answer, "entry").value_or(bundle.entry)};
}

Attempt publish_bundle_once(const HttpClient& client, const PublishableBundle& bundle,
                            const PreviewTarget& target, std::stop_token stop) {
  Url endpoint = target.service;
  endpoint.set_path("/api/publish");
  auto response = client.send(
      json_post(endpoint, request_body(bundle, target), {bearer(trim(target.relay_key))}), stop);
  if (!response) return {fail("上传预览产物失败: {}", response.error().message), true};

  const int status = response->status();
  const bool is_retryable = status == 429 || status >= 500;
  const auto answer = parse_json(response->read_body(kMaxReplyBytes).value_or(""));
  // This leaves `is_forbidden` false, so a 403 without a JSON body goes back to the caller and
  // starts no new preview.
  if (!answer) return {fail("预览托管返回非 JSON 响应 (HTTP {})", status), is_retryable};
  if (response->is_success() && bool_member(*answer, "ok") == true) {
    // Both flags stay false here: a missing slug or a refused link in a successful answer is not
    // tried again.
    return {read_success(*answer, bundle, target.service)};
  }
  const std::string reason = string_member(*answer, "error").value_or("发布失败");
  return {fail("发布预览失败 (HTTP {}): {}", status, reason), is_retryable, status == 403};
}

Attempt publish_with_retries(const HttpClient& client, const PublishableBundle& bundle,
                             const PreviewTarget& target, std::stop_token stop) {
  Attempt first = publish_bundle_once(client, bundle, target, stop);
  // A 400 returns at once. A 503 waits 450 ms, and then the second outcome replaces the first,
  // whatever it is.
  if (!first.is_retryable || !sleep_for(450ms, stop)) return first;
  return publish_bundle_once(client, bundle, target, stop);
}

}  // namespace

Result<PublishedPreview> publish_bundle_to_preview(const PublishableBundle& bundle,
                                                   PreviewTarget target, std::stop_token stop) {
  const HttpClientOptions options{
      .network = target.network, .connect_timeout = 10s, .timeout = 25s};
  const HttpClient client =
      TRY(HttpClient::create(options).context("初始化预览发布客户端失败: {}"));
  const Attempt attempt = publish_with_retries(client, bundle, target, stop);
  if (!attempt.is_forbidden || is_blank(target.slug)) return attempt.outcome;
  // `target` was passed by value, so the caller's slug is not changed.
  target.slug.clear();
  return publish_with_retries(client, bundle, target, stop).outcome;
}

}  // namespace orvana
