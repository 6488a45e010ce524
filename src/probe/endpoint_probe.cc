#include "probe/endpoint_probe.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <utility>

#include "base/task_group.h"
#include "base/text.h"
#include "config/url_rules.h"
#include "probe/exchange.h"
#include "probe/relay_urls.h"

namespace orvana {
namespace {

constexpr Duration kManifestConnectTimeout = std::chrono::seconds(2);
constexpr size_t kMaxRedirects = 10;
// Each probe holds a thread and several descriptors, and a manifest may list any number of them.
constexpr size_t kMaxProbesAtOnce = 128;

Result<HttpClient> make_client(const RelayAccess& access, Duration connect_timeout,
                               Duration timeout) {
  return HttpClient::create({.network = access.network,
                             .connect_timeout = connect_timeout,
                             .timeout = timeout,
                             .redirects = {.limit = kMaxRedirects}})
      .context("网络客户端初始化失败: {}");
}

Result<ManifestPayload> fetch_manifest(const RelayAccess& access, std::string_view address,
                                       Duration timeout, std::stop_token stop) {
  const std::string normalized = TRY(normalize_http_url(address));
  const HttpRequest request{.url = TRY(Url::parse(normalized))};
  const HttpClient client = TRY(make_client(access, kManifestConnectTimeout, timeout));
  return parse_endpoint_manifest(fetch_body(client, request, std::move(stop)).value_or(""));
}

std::string translate_probe_error(HttpError::Kind kind) {
  switch (kind) {
    case HttpError::Kind::kTimeout:
      return "连接超时，请检查网络或重试";
    case HttpError::Kind::kConnection:
      return "无法连接节点，请检查网络或切换备用线路";
    default:
      return "节点探测失败，服务暂不可达";
  }
}

// Such an endpoint has a model list, and need not have a health page.
bool is_api_gateway_endpoint(const Product& product, const EndpointConfig& endpoint) {
  const std::string_view url = trim_trailing(trim(endpoint.url), '/');
  return equals_ignoring_ascii_case(url, product.relay_origin()) || url.ends_with("/v1") ||
         endpoint.id == kBuiltinEndpointId;
}

// The probe of one endpoint.
struct Probe {
  const Product& product;
  const HttpClient& client;
  const EndpointConfig& endpoint;
  std::stop_token stop;

  EndpointProbeResult probe_single_endpoint() const {
    if (is_api_gateway_endpoint(product, endpoint)) return probe_models_endpoint();
    EndpointProbeResult health = probe_health();
    if (health.status_code == 404) {
      if (EndpointProbeResult models = probe_models_endpoint(); models.healthy) return models;
    }
    return health;
  }

  EndpointProbeResult probe_health() const {
    EndpointProbeResult result = ask(build_health_url(endpoint.url));
    if (result.status_code && !result.healthy) {
      result.error = fmt::format("服务返回异常状态码 {}", *result.status_code);
    }
    return result;
  }

  EndpointProbeResult probe_models_endpoint() const {
    EndpointProbeResult result = ask(build_models_url(endpoint.url));
    // A relay that demands a key is up.
    if (result.status_code == 401 || result.status_code == 403) result.healthy = true;
    if (result.status_code && !result.healthy) {
      result.error = fmt::format("中转网关返回异常状态码 {}", *result.status_code);
    }
    return result;
  }

  EndpointProbeResult ask(const Result<Url>& url) const {
    EndpointProbeResult result{.endpoint = EndpointView::of(product, endpoint)};
    if (!url) {
      result.error = translate_probe_error(HttpError::Kind::kOther);
      return result;
    }
    const auto answer =
        send_timed(client, {.url = *url, .headers = {{"Cache-Control", "no-cache"}}}, stop);
    if (!answer) {
      result.error = translate_probe_error(answer.error().kind);
      return result;
    }
    result.rtt_ms = answer->rtt_ms;
    result.status_code = answer->response.status();
    result.healthy = answer->response.is_success();
    return result;
  }
};

// The results in the order of the endpoints.
std::vector<EndpointProbeResult> probe_side_by_side(const Product& product,
                                                    const HttpClient& client,
                                                    const std::vector<EndpointConfig>& endpoints,
                                                    std::stop_token stop) {
  std::vector<std::optional<EndpointProbeResult>> slots(endpoints.size());
  std::atomic<size_t> next = 0;
  const auto work = [&](std::stop_token task_stop) {
    for (size_t i = next++; i < slots.size() && !task_stop.stop_requested(); i = next++) {
      slots[i] = Probe{product, client, endpoints[i], task_stop}.probe_single_endpoint();
    }
  };
  TaskGroup tasks(std::move(stop));
  for (size_t i = 0; i < std::min(slots.size(), kMaxProbesAtOnce); ++i) tasks.spawn(work);
  tasks.wait();

  std::vector<EndpointProbeResult> results;
  for (auto& slot : slots) {
    if (slot) results.push_back(std::move(*slot));
  }
  return results;
}

// A multimap keeps equals in their order. (clang 19 warns of libstdc++ 12's `stable_sort`.)
std::vector<EndpointProbeResult> ranked(std::vector<EndpointProbeResult> results) {
  std::multimap<std::pair<bool, uint64_t>, EndpointProbeResult> by_rank;
  for (EndpointProbeResult& result : results) {
    const std::pair rank(!result.healthy,
                         result.rtt_ms.value_or(std::numeric_limits<uint64_t>::max()));
    by_rank.emplace(rank, std::move(result));
  }
  results.clear();
  for (auto& [rank, result] : by_rank) results.push_back(std::move(result));
  return results;
}

}  // namespace

std::vector<EndpointConfig> fetch_manifest_endpoints(const RelayAccess& access,
                                                     std::optional<std::string_view> manifest_url,
                                                     std::stop_token stop, Duration timeout) {
  const auto entries = fetch_manifest(access, manifest_url.value_or(""), timeout, std::move(stop));
  if (!entries) return {};
  std::vector<EndpointConfig> endpoints;
  size_t position = 0;
  for (const ManifestEntry& entry : *entries) {
    ++position;
    const auto url = normalize_http_url(entry.url);
    if (!url) continue;
    endpoints.push_back(
        {.id = trimmed_or_none(entry.id).value_or(fmt::format("remote-{}", position)),
         .name = trimmed_or_none(entry.name).value_or(fmt::format("动态直连节点 {}", position)),
         .url = *url});
  }
  return endpoints;
}

ProbeSummary probe_all_endpoints(const RelayAccess& access,
                                 const std::vector<EndpointConfig>& endpoints,
                                 std::optional<std::string> selected_id, Duration timeout,
                                 std::stop_token stop) {
  ProbeSummary summary{.selected_endpoint_id = std::move(selected_id),
                       .no_proxy = access.network.no_proxy};
  auto& results = summary.results;
  if (const auto client = make_client(access, timeout, timeout)) {
    results = probe_side_by_side(access.product, *client, endpoints, std::move(stop));
  } else {
    for (const EndpointConfig& endpoint : endpoints) {
      results.push_back(
          {.endpoint = EndpointView::of(access.product, endpoint), .error = client.error()});
    }
  }

  results = ranked(std::move(results));
  if (!results.empty() && results.front().healthy) {
    summary.best_endpoint_id = results.front().endpoint.id;
  }
  summary.checked_at = format_time_of_day(access.clock()) + " UTC";
  return summary;
}

}  // namespace orvana
