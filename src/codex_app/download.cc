#include "codex_app/download.h"

#include "base/text.h"
#include "net/http_client.h"

namespace orvana {
namespace {

constexpr size_t kMaxListingBytes = 4 << 20;
constexpr std::chrono::hours kPackageTimeout{6};

Result<> require_secure(const Url& url) {
  if (!url.is_secure()) return fail("下载地址必须使用 https://");
  return {};
}

Result<HttpClient> client_for(const DownloadSettings& settings, const Url& url, Duration timeout,
                              LeastRate least_rate = {}) {
  HttpClientOptions options{.network = settings.network,
                            .connect_timeout = settings.patience,
                            .timeout = timeout,
                            .redirects = {.limit = 10},
                            .silence_timeout = settings.patience,
                            .least_rate = least_rate};
  if (url.is_secure()) options.redirects.check = require_secure;
  return HttpClient::create(std::move(options)).context("初始化下载客户端失败: {}");
}

std::unexpected<std::string> listing_failure(const ListingWords& words, const HttpError& error) {
  if (error.kind == HttpError::Kind::kTimeout) return fail("{}", words.timed_out);
  if (error.kind == HttpError::Kind::kConnection) return fail("{}", words.unreachable);
  return fail("{}拉取失败: {}", words.name, error.message);
}

std::optional<uint64_t> announced_length(const HttpResponse& response) {
  // The length of a body in chunks is whatever the chunks add up to.
  if (response.header("Transfer-Encoding")) return std::nullopt;
  return parse_unsigned(response.header("Content-Length").value_or(""));
}

std::unexpected<std::string> stream_failure(const DownloadSettings& settings,
                                            const InstallProgress& progress,
                                            const HttpError& error) {
  if (error.kind == HttpError::Kind::kSlow) {
    const LeastRate& least = settings.least_rate;
    return fail("下载速度过慢（{} 秒内不足 {} KiB），已停止下载",
                std::chrono::ceil<std::chrono::seconds>(least.window).count(), least.bytes >> 10);
  }
  if (error.kind != HttpError::Kind::kOther || !progress.total_bytes) {
    return fail("下载流中断: {}", error.message);
  }
  return fail("下载内容长度不完整（预期 {} 字节，实际 {} 字节）", *progress.total_bytes,
              progress.downloaded_bytes);
}

Result<> check_size(const PackageDownload& download, uint64_t bytes) {
  if (bytes <= download.max_bytes) return {};
  if (download.max_bytes < (1 << 20)) {
    return fail("安装包超过 {} 字节大小限制，已停止下载", download.max_bytes);
  }
  return fail("安装包超过 {} MiB 大小限制，已停止下载", download.max_bytes >> 20);
}

}  // namespace

Result<std::string> fetch_listing(const DownloadSettings& settings, const Url& url,
                                  const ListingWords& words, std::stop_token stop) {
  const HttpClient client = TRY(client_for(settings, url, settings.patience));
  const HttpRequest request{
      .url = url,
      .headers = {
          {"Accept", "application/json"}, {"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}}};
  auto response = client.send(request, std::move(stop));
  if (!response) return listing_failure(words, response.error());
  if (!response->is_success()) {
    return fail("{}接口返回异常状态码 HTTP {}", words.name, response->status());
  }
  auto body = response->read_body(kMaxListingBytes);
  if (!body) return listing_failure(words, body.error());
  return std::move(body).take();
}

Result<Url> parse_package_url(std::string_view text) {
  constexpr std::string_view kInvalid = "下载地址格式无效";
  Url url = TRY(Url::parse(trim(text)).or_fail(kInvalid));
  TRY(refuse_user_info(url, trim(text), kInvalid));
  TRY(require_secure(url));
  return url;
}

Result<uint64_t> download_package(const DownloadSettings& settings, const PackageDownload& download,
                                  std::stop_token stop) {
  const HttpClient client =
      TRY(client_for(settings, download.url, kPackageTimeout, settings.least_rate));
  HttpResponse response =
      TRY(client.send({download.url}, std::move(stop)).context("下载安装包失败: {}"));
  if (!response.is_success()) return fail("下载安装包返回异常状态码 HTTP {}", response.status());

  InstallProgress progress{.total_bytes = announced_length(response)};
  const uint64_t total = progress.total_bytes.value_or(0);
  TRY(check_size(download, total));
  download.report(progress);
  while (true) {
    const auto piece = response.read_chunk();
    if (!piece) return stream_failure(settings, progress, piece.error());
    if (piece->empty()) return progress.downloaded_bytes;
    progress.downloaded_bytes += piece->size();
    TRY(check_size(download, progress.downloaded_bytes));
    TRY(download.store(*piece));

    const auto percent = static_cast<uint32_t>(
        total == 0 ? 0 : std::min(progress.downloaded_bytes, total) * 100 / total);
    if (std::exchange(progress.percent, percent) != percent) download.report(progress);
  }
}

}  // namespace orvana
