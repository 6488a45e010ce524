/*
 * Sends a bundle as base64 files in one JSON document to the preview service and checks the link
 * that comes back. Each attempt ends in a preview or in a failure whose kind steers the next step:
 * a retryable one is sent again after a pause, a forbidden one can start the upload over without
 * the old slug and token, and a final one goes to the caller. The origin check runs first, so no
 * key is sent until the address has passed it.
 */
#include "remote_artifact/preview_publisher.h"

#include "base/encoding.h"
#include "base/record.h"
#include "base/text.h"
#include "base/wait.h"
#include "net/http_client.h"
#include "net/json_exchange.h"

namespace orvana {
namespace {

constexpr size_t kMaxAnswerBytes = 1024 * 1024;

// The JSON body of a request. The `fields` functions pair each key with its member, so a new
// member must be listed there as well.
struct Upload {
  struct File {
    std::string content_base64;
    std::string path;

    static void fields(auto& self, auto&& field) {
      field("content_base64", self.content_base64);
      field("path", self.path);
    }
  };

  std::optional<std::string> edit_token;
  std::string entry;
  std::vector<File> files;
  std::optional<std::string> slug;
  std::string title;

  static void fields(auto& self, auto&& field) {
    field("edit_token", self.edit_token, Absent::kOmitted);
    field("entry", self.entry);
    field("files", self.files);
    field("slug", self.slug, Absent::kOmitted);
    field("title", self.title);
  }
};

struct Failure {
  enum class Kind { kForbidden, kRetryable, kFinal };

  Kind kind;
  std::string message;
};

using Attempt = Result<PublishedPreview, Failure>;
using enum Failure::Kind;

std::unexpected<Failure> failure(Failure::Kind kind, std::string message) {
  return std::unexpected(Failure{kind, std::move(message)});
}

// A body that is not JSON still gets its kind from the status: an HTML error page with 503 is
// retryable, while one with 403 is final and does not count as forbidden.
Attempt read_answer(HttpResponse& response, const Url& service, const Upload& upload) {
  const int status = response.status();
  const Failure::Kind kind = status == 429 || status >= 500 ? kRetryable : kFinal;
  const auto answer = parse_json(response.read_body(kMaxAnswerBytes).value_or(""));
  if (!answer) return failure(kind, fmt::format("预览托管返回非 JSON 响应 (HTTP {})", status));
  // A missing `ok` fails like a false one, even with status 200.
  if (!response.is_success() || bool_member(*answer, "ok") != true) {
    const std::string reason = string_member(*answer, "error").value_or("发布失败");
    return failure(status == 403 ? kForbidden : kind,
                   fmt::format("发布预览失败 (HTTP {}): {}", status, reason));
  }

  const auto slug = string_member(*answer, "slug");
  if (!slug) return failure(kFinal, "预览接口未返回 slug");
  const auto link = string_member(*answer, "url");
  if (!link) return failure(kFinal, "预览接口未返回 url");
  // Only the origin of `service` is compared, so it may carry the publish path here.
  const auto url = validate_published_preview_url(service, *slug, *link);
  if (!url) return failure(kFinal, url.error());
  return PublishedPreview{.slug = *slug,
                          .url = *url,
                          .edit_token = string_member(*answer, "edit_token").value_or(""),
                          .entry = string_member(*answer, "entry").value_or(upload.entry),
                          .title = string_member(*answer, "title").value_or(upload.title)};
}

struct Publisher {
  Attempt publish_bundle_once(const Upload& upload) const {
    HttpRequest request{.url = endpoint, .method = "POST", .body = to_json_text(upload)};
    request.headers = {bearer(trim(options.api_key)), {"Content-Type", "application/json"}};
    auto response = client.send(std::move(request), stop).context("上传预览产物失败: {}");
    if (!response) return failure(kRetryable, response.error());
    return read_answer(*response, endpoint, upload);
  }

  Attempt publish_with_retries(const Upload& upload) const {
    Attempt first = publish_bundle_once(upload);
    if (first || first.error().kind != kRetryable) return first;
    // When the pause does not run to its end, the first failure stands.
    if (!sleep_for(options.times.retry_pause, stop)) return first;
    return publish_bundle_once(upload);
  }

  // These are references, so a publisher must not outlive the call that builds it.
  const HttpClient& client;
  const Url& endpoint;
  const PublishOptions& options;
  std::stop_token stop;
};

}  // namespace

Result<PublishedPreview> publish_bundle_to_preview(const PublishableBundle& bundle,
                                                   const PublishOptions& options,
                                                   std::stop_token stop) {
  Url endpoint = TRY(validate_preview_origin(options.addresses));
  endpoint.set_path("/api/publish");
  const HttpClientOptions client_options{.network = options.network,
                                         .connect_timeout = options.times.connect_timeout,
                                         .timeout = options.times.timeout};
  const HttpClient client =
      TRY(HttpClient::create(client_options).context("初始化预览发布客户端失败: {}"));
  const Publisher publisher{client, endpoint, options, std::move(stop)};

  Upload upload{.entry = bundle.entry, .title = bundle.title};
  for (const PublishableFile& file : bundle.files) {
    // The encoded bytes come first because `content_base64` is declared first. Both members are
    // strings, so a swap would still compile.
    upload.files.push_back({base64_encode(file.bytes), file.path});
  }
  const auto slug = trimmed_or_none(options.previous_slug);
  const auto edit_token = trimmed_or_none(options.previous_edit_token);
  if (slug && edit_token) {
    upload.slug = slug;
    upload.edit_token = edit_token;
  }

  Attempt outcome = publisher.publish_with_retries(upload);
  // Each round sends at most twice, so four requests are the limit: 503 and 403 with the old slug,
  // then 503 and 200 without it.
  if (!outcome && outcome.error().kind == kForbidden && slug) {
    upload.slug.reset();
    upload.edit_token.reset();
    outcome = publisher.publish_with_retries(upload);
  }
  if (!outcome) return std::unexpected(outcome.error().message);
  return *std::move(outcome);
}

}  // namespace orvana
