#include "probe/key_verification.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "config/masks.h"
#include "config/url_rules.h"
#include "model_capabilities/codex_manifest.h"
#include "model_capabilities/directory.h"
#include "model_capabilities/policy.h"
#include "probe/exchange.h"
#include "probe/relay_urls.h"

namespace orvana {
namespace {

constexpr std::string_view kEvidenceSource = "models_endpoint";
constexpr std::string_view kUnreachable = "中转网关暂不可达，请检查中转地址或网络连接";
constexpr size_t kMinKeyBytes = 8;
// Some thousands of models.
constexpr size_t kMaxDirectoryBytes = 16 * 1024 * 1024;
constexpr Duration kMaxManifestWait = std::chrono::seconds(6);

Result<> check_key_format(const Product& product, std::string_view key) {
  if (key.empty()) return fail("请输入访问密钥");
  if (key.size() < kMinKeyBytes || !key.starts_with(product.key_prefix) ||
      has_control_character(key)) {
    return fail("访问密钥格式无效（需以 {} 开头）", product.key_prefix);
  }
  return {};
}

HttpRequest request_with_key(Url url, std::string_view key, Duration timeout) {
  HttpRequest request{.url = std::move(url), .timeout = timeout};
  request.headers = {{"Authorization", fmt::format("Bearer {}", key)},
                     {"Accept", "application/json"},
                     {"Cache-Control", "no-cache"}};
  return request;
}

// An answer that accepts the key.
Result<TimedResponse> ask_for_models(const HttpClient& client, HttpRequest request,
                                     std::stop_token stop) {
  auto answer = send_timed(client, std::move(request), std::move(stop));
  if (!answer) {
    if (answer.error().kind != HttpError::Kind::kTimeout) return fail("{}", kUnreachable);
    return fail("中转网关连接超时，请检查网络或切换直连线路");
  }
  const int status = answer->response.status();
  if (status == 401 || status == 403) return fail("密钥无效、已过期或无权访问当前中转网关");
  if (status == 429) return fail("中转网关请求过于频繁（429），请稍后重试");
  if (!answer->response.is_success()) return fail("中转网关校验失败（HTTP {}）", status);
  return std::move(answer).take();
}

Result<Json> parse_body(const std::optional<std::string>& body) {
  return parse_json(body.value_or("")).or_fail(kInvalidModelList);
}

// The records go into the settings file, the catalog and every dashboard. So they must not echo the
// key, nor be so large that handling them would hang the window.
bool can_be_stored(const std::vector<ModelCapabilityRecord>& records, std::string_view key) {
  const std::string text = to_json_text(records);
  const std::string quoted_key = to_json_text(key);
  return text.size() <= kMaxDirectoryBytes &&
         !text.contains(quoted_key.substr(1, quoted_key.size() - 2));
}

void add_manifest(std::vector<ModelCapabilityRecord>& records,
                  const std::optional<std::string>& body, std::string_view key, UnixSeconds now) {
  const auto document = parse_body(body);
  if (!document) return;
  const auto manifest = parse_codex_manifest_directory(*document, kEvidenceSource, now);
  if (!manifest) return;
  auto merged = merge_codex_manifest_into_directory(records, *manifest, now);
  if (can_be_stored(merged, key)) records = std::move(merged);
}

}  // namespace

Result<RelayKeyVerification> verify_relay_key(const RelayAccess& access, std::string_view base_url,
                                              std::string_view key, Duration timeout,
                                              std::stop_token stop) {
  key = trim(key);
  TRY(check_key_format(access.product, key));
  const std::string base = TRY(normalize_relay_base_url(base_url));
  const Url models_url = TRY(build_models_url(base));
  const Url manifest_url = TRY(build_codex_manifest_url(base));
  const HttpClient client =
      TRY(HttpClient::create(
              {.network = access.network, .connect_timeout = timeout, .timeout = timeout})
              .context("初始化网络客户端失败: {}"));

  TimedResponse answer =
      TRY(ask_for_models(client, request_with_key(models_url, key, timeout), stop));
  const Json list = TRY(parse_body(successful_body(answer.response)));
  const UnixSeconds now = access.clock();
  auto records = TRY(parse_model_directory(list, kEvidenceSource, now));
  if (!can_be_stored(records, key)) return fail("{}", kInvalidModelList);
  if (!records.empty()) {
    const HttpRequest request =
        request_with_key(manifest_url, key, std::min(timeout, kMaxManifestWait));
    add_manifest(records, fetch_body(client, request, stop), key, now);
  }
  // Stored without its manifest, the directory could cost a model its shell.
  if (stop.stop_requested()) return fail("{}", kUnreachable);

  return RelayKeyVerification{.relay_base_url = base,
                              .masked_key = mask_api_key(access.product, key),
                              .model_count = records.size(),
                              .models = model_ids(records),
                              .model_capabilities = std::move(records),
                              .rtt_ms = answer.rtt_ms};
}

}  // namespace orvana
