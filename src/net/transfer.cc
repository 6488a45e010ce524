#include "net/transfer.h"

#include <algorithm>
#include <cstdlib>

#include "base/text.h"
#include "base/wait.h"

// libcurl brings in GnuTLS for protocols that are never spoken here. This is GnuTLS's hook for not
// setting itself up as it is loaded, which costs a megabyte; whoever does use it sets it up.
extern "C" int _gnutls_global_init_skip() {  // NOLINT(bugprone-reserved-identifier)
  return 1;
}

namespace orvana {
namespace {

constexpr size_t kMaxHeadBytes = 256 * 1024;
// From a fast server libcurl hands over up to a hundred of these before it returns.
constexpr long kReceiveBufferBytes = 32 * 1024;

HttpError::Kind classify(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::Kind::kTimeout;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return HttpError::Kind::kConnection;
    default:
      return HttpError::Kind::kOther;
  }
}

std::unexpected<HttpError> failure(CURLcode code) {
  return std::unexpected(HttpError{classify(code), curl().easy_strerror(code)});
}

int status_of(CURL* easy, CURLINFO which) {
  long status = 0;
  curl().easy_getinfo(easy, which, &status);
  return static_cast<int>(status);
}

// Null leaves the choice to libcurl, which reads every proxy variable but HTTP_PROXY in capitals.
const char* proxy_for(const Url& url, const NetworkSettings& network) {
  if (network.no_proxy) return "";
  return url.scheme() == "http" && !std::getenv("http_proxy") ? std::getenv("HTTP_PROXY") : nullptr;
}

}  // namespace

Result<> initialize_transfers() {
  TRY(load_curl());
  return {};
}

ConnectionPool::Multi ConnectionPool::borrow() {
  std::scoped_lock lock(mutex_);
  return idle_ ? std::move(idle_) : Multi(curl().multi_init());
}

void ConnectionPool::give_back(Multi handle) {
  std::scoped_lock lock(mutex_);
  if (idle_) return;
  idle_ = std::move(handle);
  if (!idle_lifetime_) return;
  idle_until_ = deadline_after(*idle_lifetime_);
  given_back_.notify_all();
  if (is_watching_) return;
  // The one before has left its loop, and has nothing more to do.
  if (closer_.joinable()) closer_.join();
  is_watching_ = true;
  closer_ = std::jthread([this](std::stop_token stop) { close_when_idle(stop); });
}

void ConnectionPool::close_when_idle(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (idle_) {
    const Deadline until = idle_until_;
    if (given_back_.wait_until(lock, stop, until, [&] { return idle_until_ != until; })) continue;
    if (stop.stop_requested()) break;
    // Closed outside the lock: a transfer that wants a handle makes a new one meanwhile.
    Multi expired = std::move(idle_);
    lock.unlock();
    expired.reset();
    lock.lock();
  }
  is_watching_ = false;
}

Transfer::Transfer(std::shared_ptr<ConnectionPool> pool, Deadline deadline,
                   Duration silence_timeout, LeastRate least_rate, std::stop_token stop)
    : pool_(std::move(pool)),
      deadline_(deadline),
      silence_timeout_(silence_timeout),
      stop_(std::move(stop)),
      multi_(pool_->borrow()),
      easy_(curl().easy_init()),
      least_rate_meter_(least_rate) {}

Transfer::~Transfer() {
  curl().multi_remove_handle(multi_.get(), easy_.get());
  pool_->give_back(std::move(multi_));
}

HttpResult<> Transfer::run_until(auto is_ready) {
  const std::stop_callback wake(stop_, [this] { curl().multi_wakeup(multi_.get()); });
  const Deadline patience = deadline_after(silence_timeout_);
  // The time until the caller reads again is not the server's.
  struct Waiting {
    explicit Waiting(LeastRateMeter& meter) : meter(meter) { meter.resume(); }
    Waiting(const Waiting&) = delete;
    ~Waiting() { meter.pause(); }
    LeastRateMeter& meter;
  } const waiting(least_rate_meter_);
  for (bool must_wait = false; !is_ready() && !outcome_; must_wait = true) {
    if (must_wait) {
      if (!least_rate_meter_.holds()) {
        return std::unexpected(
            HttpError{HttpError::Kind::kSlow, "the body arrived more slowly than allowed"});
      }
      if (time_until(patience) == Duration::zero()) return failure(CURLE_OPERATION_TIMEDOUT);
      const Duration wait = std::min<Duration>(
          {time_until(patience), least_rate_meter_.time_to_judge(), std::chrono::minutes(1)});
      // libcurl shortens the wait to its own next time-out.
      curl().multi_poll(multi_.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
    if (stop_.stop_requested()) {
      return std::unexpected(HttpError{HttpError::Kind::kStopped, error_text(WaitError::kStopped)});
    }
    int count = 0;
    if (curl().multi_perform(multi_.get(), &count) != CURLM_OK) outcome_ = CURLE_FAILED_INIT;
    if (const CURLMsg* done = curl().multi_info_read(multi_.get(), &count)) {
      outcome_ = done->data.result;
    }
  }
  if (!is_ready() && outcome_ != CURLE_OK) return failure(*outcome_);
  return {};
}

HttpResult<> Transfer::start(const HttpRequest& request, const NetworkSettings& network,
                             Duration connect_timeout, std::optional<Duration> idle_lifetime) {
  if (!multi_ || !easy_) return failure(CURLE_FAILED_INIT);
  CURL* easy = easy_.get();
  set_request(request);

  curl().easy_setopt(easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
  curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Otherwise abandoning a transfer waits for its name lookup.
  curl().easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
  curl().easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout.count()));
  if (idle_lifetime) {
    // libcurl counts whole seconds unused and lets a connection go only after more than this.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(*idle_lifetime).count();
    curl().easy_setopt(easy, CURLOPT_MAXAGE_CONN, std::max<long>(0, seconds - 1));
  }
  // To libcurl, 0 means no limit.
  curl().easy_setopt(easy, CURLOPT_TIMEOUT_MS, std::max<long>(1, time_until(deadline_).count()));

  curl().easy_setopt(easy, CURLOPT_PROXY, proxy_for(request.url, network));
  curl().easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (network.ca_file) {
    curl().easy_setopt(easy, CURLOPT_CAINFO, network.ca_file->c_str());
    curl().easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  }

  curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl().easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl().easy_setopt(easy, CURLOPT_WRITEDATA, this);

  if (curl().multi_add_handle(multi_.get(), easy) != CURLM_OK) return failure(CURLE_FAILED_INIT);
  const auto received = run_until([this] { return head_is_complete_; });
  // libcurl reports a tunnel that the proxy refused like any failure to receive.
  if (const int tunnel = status_of(easy, CURLINFO_HTTP_CONNECTCODE); !received && tunnel >= 300) {
    return std::unexpected(HttpError{HttpError::Kind::kConnection,
                                     fmt::format("the proxy answered with status {}", tunnel)});
  }
  TRY(received);
  if (!head_is_complete_) return failure(CURLE_GOT_NOTHING);
  return {};
}

void Transfer::set_request(const HttpRequest& request) {
  CURL* easy = easy_.get();
  curl().easy_setopt(easy, CURLOPT_URL, request.url.href().c_str());
  curl().easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  // Some servers refuse a POST or a PUT that states no length.
  if (request.body || request.method == "POST" || request.method == "PUT") {
    const std::string none;
    const std::string& body = request.body ? *request.body : none;
    curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl().easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
  }
  if (request.method == "HEAD") curl().easy_setopt(easy, CURLOPT_NOBODY, 1L);
  curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());

  // A name with nothing after its colon removes a header that libcurl would add by itself.
  curl_slist* lines = curl().slist_append(curl().slist_append(nullptr, "Expect:"), "Content-Type:");
  for (const auto& [name, value] : request.headers) {
    const std::string line = value.empty() ? name + ';' : fmt::format("{}: {}", name, value);
    lines = curl().slist_append(lines, line.c_str());
  }
  request_headers_.reset(lines);
  curl().easy_setopt(easy, CURLOPT_HTTPHEADER, lines);
}

int Transfer::status() const {
  return status_of(easy_.get(), CURLINFO_RESPONSE_CODE);
}

HttpResult<std::string_view> Transfer::read_chunk() {
  if (chunk_was_read_) chunk_.clear();
  chunk_was_read_ = true;
  TRY(run_until([this] { return !chunk_.empty(); }));
  return chunk_;
}

size_t Transfer::on_header(char* data, size_t, size_t size, Transfer* self) {
  self->head_bytes_ += size;
  if (self->head_bytes_ > kMaxHeadBytes) return CURL_WRITEFUNC_ERROR;
  if (self->head_is_complete_) return size;

  const std::string_view line = trim({data, size});
  if (size > 0 && (data[0] == ' ' || data[0] == '\t')) {
    // A folded line continues the header before it, whatever it looks like.
    if (!self->headers_.empty()) self->headers_.back().value.append(" ").append(line);
  } else if (const size_t colon = line.find(':'); colon != line.npos) {
    self->headers_.push_back(
        {std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1)))});
  } else if (line.empty()) {
    // An interim response is followed by the real one.
    self->head_is_complete_ = self->status() >= 200;
    if (!self->head_is_complete_) self->headers_.clear();
    if (self->head_is_complete_) self->least_rate_meter_.begin();
  }
  return size;
}

size_t Transfer::on_body(char* data, size_t, size_t size, Transfer* self) {
  self->chunk_.append(data, size);
  self->least_rate_meter_.add(size);
  return size;
}

}  // namespace orvana
