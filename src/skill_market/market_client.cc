/*
 * Sends the market's requests and takes in their answers under one set of limits. Text and JSON
 * calls go through `fetch`, which collects the body in memory, while `download` writes it to a
 * file piece by piece. Both start with `send`, which checks the address, sets the timeout and
 * turns a bad status into a failure, and then pass the body through `check_declared_length` and
 * `receive`. The deadline belongs to each client object, so `limited_to` can tighten a copy and
 * leave the original as it was.
 */
#include "skill_market/market_client.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "net/http_status.h"
#include "net/json_exchange.h"
#include "skill_market/installer_files.h"

namespace orvana {
namespace {

constexpr size_t kMaxRedirects = 4;
constexpr size_t kMaxJsonBytes = 8 * kMiB;
// The transfer's timer rounds, and must not strike before `is_out_of_time` says so.
constexpr Duration kTimerSlack{10};

// How much of a body is taken, and what is said when that goes wrong.
struct BodyRules {
  size_t limit;
  std::string_view too_large;
  std::string_view broken_off;
};

constexpr BodyRules kPackageRules{kMaxPackageBytes, "技能 ZIP 超过 32 MiB 大小限制",
                                  "技能下载中断"};

// The dot put before both sides makes a match begin at a whole label: for "example.com", the hosts
// "example.com" and "a.example.com" match, and "badexample.com" does not.
bool lies_under(const Url& url, std::string_view domain) {
  return url.host() && ('.' + url.host()->text).ends_with(fmt::format(".{}", domain));
}

// The question runs from the product's addresses to the domain: it is a platform's if the host of
// one of them equals it or lies below it. The addresses must be valid URLs, as the parsed result
// is dereferenced directly.
bool is_platform_domain(const Product& product, std::string_view domain) {
  return std::ranges::any_of(
      std::array{&product.skillhub_api_url, &product.skillhub_web_url, &product.modelscope_url},
      [&](const std::string* origin) { return lies_under(*Url::parse(*origin), domain); });
}

std::unexpected<std::string> network_error(std::string_view context, const HttpError& error,
                                           std::string_view otherwise) {
  using enum HttpError::Kind;
  const std::string_view cause = error.kind == kTimeout      ? "连接超时"
                                 : error.kind == kConnection ? "无法连接到平台"
                                 : error.kind == kRedirect   ? "平台跳转异常"
                                                             : otherwise;
  return fail("{}（{}）。可能是网络或代理设置问题，请稍后重试", context, cause);
}

Result<> check_response(const HttpResponse& response) {
  const int status = response.status();
  if (response.is_success()) return {};
  if (status >= 401 && status <= 403) {
    return fail("该技能需要登录、付费或额外权限。当前市场仅支持公开可下载内容，请查看来源页面。");
  }
  if (status == 404) return fail("来源平台未找到该技能或安装包");
  if (status == 429) return fail("来源平台请求过于频繁，请稍后重试");
  return fail("来源平台请求失败（HTTP {}）", status_text(status));
}

// Only an early refusal. If the header yields no number, the empty optional compares as less than
// the limit, and the count in `receive` decides.
Result<> check_declared_length(const HttpResponse& response, const BodyRules& rules) {
  const auto length = parse_unsigned(response.header("Content-Length").value_or(""));
  if (length > rules.limit) return fail("{}", rules.too_large);
  return {};
}

// Hands the body to `take` piece by piece, and answers its length.
Result<size_t> receive(HttpResponse& response, const BodyRules& rules,
                       const std::function<Result<>(std::string_view)>& take) {
  for (size_t received = 0;;) {
    const auto chunk = response.read_chunk();
    if (!chunk) return network_error(rules.broken_off, chunk.error(), "数据传输中断");
    if (chunk->empty()) return received;
    // Counted before the piece is handed on, so `take` never sees the one that crosses the limit.
    // A body of exactly the limit passes.
    received += chunk->size();
    if (received > rules.limit) return fail("{}", rules.too_large);
    TRY(take(*chunk));
  }
}

Result<Json> parse_answer(std::string_view body) {
  return parse_json(body).or_fail("来源接口未返回有效 JSON，可能需要登录或平台接口已变化");
}

}  // namespace

Result<> validate_url(const Product& product, const Url& url) {
  const auto admits = [&](const std::string& domain) {
    if (!lies_under(url, domain)) return false;
    // With "example.com" listed but none of the product's addresses under it,
    // "b.cos.r.example.com" is admitted and "example.com" is not.
    return is_platform_domain(product, domain) || url.host()->text.contains(".cos.");
  };
  if (url.scheme() == "https" && !url.port() && !url.has_credentials() &&
      std::ranges::any_of(product.skill_domains, admits)) {
    return {};
  }
  return fail("市场只访问官方平台及其公开托管存储；此下载地址不受支持");
}

MarketClient::MarketClient(const Product& product, HttpClient http, std::string user_agent,
                           MarketTimeouts timeouts, std::stop_token stop)
    : product_(product),
      http_(std::move(http)),
      user_agent_(std::move(user_agent)),
      timeouts_(timeouts),
      stop_(std::move(stop)) {}

Result<MarketClient> MarketClient::create(const Product& product, std::string_view app_version,
                                          NetworkSettings network, std::stop_token stop,
                                          MarketTimeouts timeouts) {
  // The HTTP client keeps this check for redirects, and it holds `product` by reference, as the
  // market client does. The product must therefore outlive the client and its copies.
  const auto check = [&product](const Url& target) { return validate_url(product, target); };
  const HttpClientOptions options{.network = std::move(network),
                                  .connect_timeout = timeouts.connect,
                                  .timeout = timeouts.request,
                                  .redirects = {.limit = kMaxRedirects, .check = check}};
  HttpClient http = TRY(HttpClient::create(options).context("创建技能市场连接失败: {}"));
  return MarketClient(product, std::move(http), fmt::format("Orvana-Skill-Market/{}", app_version),
                      timeouts, std::move(stop));
}

MarketClient MarketClient::limited_to(Duration duration) const {
  MarketClient limited = *this;
  // The earlier deadline wins, so limits can be nested: with 10 seconds left, `limited_to` 25
  // seconds still leaves 10.
  limited.deadline_ = std::min(deadline_, deadline_after(duration));
  return limited;
}

Result<HttpResponse> MarketClient::send(HttpRequest request, std::string_view context) const {
  TRY(validate_url(product_, request.url));
  request.headers.push_back({"User-Agent", user_agent_});
  // By default 60 seconds, or less when the deadline is nearer: with 5 seconds left it is 5 and
  // the slack.
  request.timeout = std::min(timeouts_.request, time_until(deadline_) + kTimerSlack);
  auto response = http_.send(std::move(request), stop_);
  if (!response) return network_error(context, response.error(), "网络请求出错");
  TRY(check_response(*response));
  return std::move(response).take();
}

Result<std::string> MarketClient::fetch(HttpRequest request, size_t limit) const {
  const BodyRules rules{limit, "来源响应超过允许大小", "读取来源响应失败"};
  HttpResponse response = TRY(send(std::move(request), "连接来源平台失败"));
  TRY(check_declared_length(response, rules));
  std::string body;
  TRY(receive(response, rules, [&](std::string_view chunk) {
    body += chunk;
    return Result<>();
  }));
  return body;
}

Result<std::string> MarketClient::get_text(Url url, size_t limit) const {
  std::string body = TRY(fetch({.url = std::move(url)}, limit));
  // Checked on the whole body, because a character of several bytes may be split between two
  // chunks.
  if (find_invalid_utf8(body)) return fail("来源响应不是有效的 UTF-8 文本");
  return body;
}

Result<Json> MarketClient::get_json(Url url) const {
  return parse_answer(TRY(get_text(std::move(url), kMaxJsonBytes)));
}

Result<Json> MarketClient::put_json(Url url, const Json& body) const {
  // `json_post` builds the request with its body, and only the method is replaced.
  HttpRequest request = json_post(std::move(url), body);
  request.method = "PUT";
  return parse_answer(TRY(fetch(std::move(request), kMaxJsonBytes)));
}

Result<> MarketClient::download(Url url, FileSystem& files, const Path& path) const {
  HttpResponse response = TRY(send({.url = std::move(url)}, "下载技能失败"));
  TRY(check_declared_length(response, kPackageRules));
  // Created only after the status and the declared length have passed, so a refusal up to here
  // leaves no file.
  OutputFile file =
      TRY(files.create_file(path, Access::kOwnerOnly).context("创建临时下载文件失败: {}"));
  const size_t size = TRY(receive(response, kPackageRules, [&](std::string_view chunk) {
    return file.append(chunk).context("写入临时下载文件失败: {}");
  }));
  TRY(file.sync().context("保存临时下载文件失败: {}"));
  // An empty body is known only at its end, when the file exists already; this failure leaves it
  // there, empty.
  if (size == 0) return fail("来源返回了空安装包");
  return {};
}

}  // namespace orvana
