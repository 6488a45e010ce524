/*
 * Offers blocking WebSocket calls on top of Beast's asynchronous operations, over plain TCP or
 * TLS. Each connection has its own io_context and no thread to run it: handlers run inside
 * whichever method is waiting in `run_until`, so reads, writes and timers progress only during
 * such calls. `send` merely queues a message, which a later `receive`, `flush` or `close` moves
 * along. Opening goes through name lookup, TCP connect, TLS if wanted and the WebSocket handshake,
 * all under one deadline. Once `has_ended_` is set, the connection never comes back.
 */
#include "net/web_socket.h"

#include <atomic>
#include <deque>
#include <thread>

// Beast 1.81 uses std::aligned_storage, which libc++ marks as deprecated in C++23.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#pragma GCC diagnostic pop

#include "base/queue.h"

namespace orvana {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;
using ErrorCode = boost::system::error_code;
using TlsStream = beast::ssl_stream<tcp::socket>;
using namespace std::chrono_literals;

constexpr size_t kMaxMessageBytes = 16 << 20;
constexpr Duration kWriteTimeout = 15s;
constexpr Duration kCloseTimeout = 200ms;

std::unexpected<HttpError> failure(const ErrorCode& error) {
  return std::unexpected(HttpError{HttpError::Kind::kConnection, error.message()});
}

// Whatever is not a stop counts as a time-out; the waits that end up here fail in just these two
// ways.
std::unexpected<HttpError> failure(WaitError error) {
  const bool is_stop = error == WaitError::kStopped;
  return std::unexpected(HttpError{is_stop ? HttpError::Kind::kStopped : HttpError::Kind::kTimeout,
                                   error_text(error)});
}

// Without the brackets of an IPv6 address.
std::string bare_host(const Url& url) {
  const std::string& host = url.host()->text;
  // "[::1]" has 5 characters, so 3 are taken from index 1: "::1".
  return host.starts_with('[') ? host.substr(1, host.size() - 2) : host;
}

// The system's lookup cannot be stopped, so it runs on a thread that shares only its answer.
HttpResult<tcp::resolver::results_type> look_up(const Url& url, std::stop_token stop,
                                                Deadline deadline) {
  const auto answer = std::make_shared<Queue<HttpResult<tcp::resolver::results_type>>>();
  const uint16_t port = url.port().value_or(url.scheme() == "wss" ? 443 : 80);
  std::thread([answer, host = bare_host(url), port] {
    asio::io_context io;
    ErrorCode error;
    auto addresses = tcp::resolver(io).resolve(host, std::to_string(port),
                                               tcp::resolver::numeric_service, error);
    error ? answer->push(failure(error)) : answer->push(std::move(addresses));
  }).detach();
  // Two results are nested: the outer one fails when this wait is stopped or runs out of time, the
  // inner one is the lookup's own. A late answer goes to a queue that the thread still co-owns.
  auto found = answer->pop(stop, deadline);
  if (!found) return failure(found.error());
  return *std::move(found);
}

HttpResult<asio::ssl::context> make_tls_context(const NetworkSettings& network) {
  asio::ssl::context context(asio::ssl::context::tls_client);
  SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
  context.set_verify_mode(asio::ssl::verify_peer);
  ErrorCode error;
  // A configured file replaces the system's certificates; it is not added to them.
  network.ca_file ? context.load_verify_file(*network.ca_file, error)
                  : context.set_default_verify_paths(error);
  if (error) return failure(error);
  return context;
}

// Makes the handshake fail for a certificate of another host.
bool expect_host(SSL* tls, const std::string& host) {
  X509_VERIFY_PARAM* checks = SSL_get0_param(tls);
  // This succeeds only for an IP address, which the certificate must then list as such. A name
  // falls through to the host check and is also sent to the server as SNI, which does not allow
  // addresses.
  if (X509_VERIFY_PARAM_set1_ip_asc(checks, host.c_str()) == 1) return true;
  return X509_VERIFY_PARAM_set1_host(checks, host.data(), host.size()) == 1 &&
         SSL_set_tlsext_host_name(tls, host.c_str()) == 1;
}

template <typename Transport>
class Connection final : public WebSocket {
 public:
  explicit Connection(auto&... tls_context) : stream_(io_, tls_context...) {}

  HttpResult<> open(const Url& url, std::stop_token stop, Deadline deadline) {
    TRY(connect_socket(TRY(look_up(url, stop, deadline)), stop, deadline));
    if constexpr (std::same_as<Transport, TlsStream>) {
      if (!expect_host(stream_.next_layer().native_handle(), bare_host(url))) {
        return failure(asio::error::make_error_code(asio::error::invalid_argument));
      }
      stream_.next_layer().async_handshake(asio::ssl::stream_base::client, begin_step());
      TRY(finish_step(stop, deadline));
    }
    stream_.read_message_max(kMaxMessageBytes);
    stream_.auto_fragment(false);
    stream_.control_callback(
        [this](beast::websocket::frame_type type, auto) { note_control(type); });
    const std::string authority = url.origin().substr(url.scheme().size() + 3);
    stream_.async_handshake(authority, url.path() + (url.query() ? "?" + *url.query() : ""),
                            begin_step());
    TRY(finish_step(stop, deadline));
    last_activity_ = std::chrono::steady_clock::now();
    return {};
  }

  void send(WebSocketMessage message) override {
    if (has_ended_) return;
    // Counted before the handler is posted, so that a `flush` right after this waits for the
    // message although nothing has touched the outbox yet.
    ++unwritten_;
    asio::post(io_, [this, message = std::move(message)]() mutable {
      outbox_.push_back(std::move(message));
      // With more than one, a write is already under way, and its handler starts the next. Beast
      // allows a single `async_write` at a time.
      if (outbox_.size() == 1) write_next();
    });
  }

  WaitResult<WebSocketMessage> receive(std::stop_token stop, Deadline deadline) override {
    // A read outlives a `receive` that timed out or was stopped. The next call joins it instead of
    // starting a second one, and no message is lost. A message already in the inbox is handed out
    // even after the connection has ended.
    if (!inbox_ && !is_reading_ && !has_ended_) read_next();
    TRY(run_until([&] { return inbox_ || has_ended_; }, stop, deadline));
    if (!inbox_) return std::unexpected(WaitError::kClosed);
    return *std::exchange(inbox_, std::nullopt);
  }

  WaitResult<> flush(std::stop_token stop, Deadline deadline) override {
    TRY(run_until([&] { return unwritten_ == 0 || has_ended_; }, stop, deadline));
    // An ended connection is reported as closed even if everything had been written.
    if (has_ended_) return std::unexpected(WaitError::kClosed);
    return {};
  }

  void close() override {
    if (!has_ended_) {
      stream_.async_close(beast::websocket::close_reason(), begin_step());
      // The result does not matter, as the socket is closed next in any case. The wait gives the
      // close handshake 200 ms at most.
      finish_step({}, deadline_after(kCloseTimeout)).ignore();
    }
    abandon();
  }

  void abandon() override {
    // `give_up_writing` looks at this flag to tell a write that failed by itself from one that was
    // cut off here.
    has_ended_ = true;
    close_socket();
  }

  Instant last_activity() const override { return last_activity_; }
  int close_code() const override { return stream_.reason().code; }
  bool write_failed() const override { return write_failed_; }

 private:
  tcp::socket& socket() { return beast::get_lowest_layer(stream_); }

  void close_socket() {
    ErrorCode ignored;
    socket().close(ignored);
  }

  WaitResult<> run_until(auto is_done, std::stop_token stop, Deadline deadline) {
    // A stop request runs no handler by itself; the empty one makes `run_one_until` return, so
    // that the loop sees the request.
    const std::stop_callback wake(stop, [this] { asio::post(io_, [] {}); });
    while (!stop.stop_requested()) {
      if (is_done()) return {};
      if (io_.run_one_until(deadline) == 0) return std::unexpected(WaitError::kTimedOut);
    }
    return std::unexpected(WaitError::kStopped);
  }

  // The handler for an operation that `finish_step` then waits for.
  auto begin_step() {
    // A result left from the step before would otherwise end the next wait at once. For the same
    // reason a step's handler must have run before another step begins.
    step_.reset();
    return [this](ErrorCode error) { step_ = error; };
  }

  HttpResult<> finish_step(std::stop_token stop, Deadline deadline) {
    const auto waited = run_until([&] { return step_.has_value(); }, stop, deadline);
    if (!waited) return failure(waited.error());
    if (*step_) return failure(*step_);
    return {};
  }

  // An address that swallows packets must leave time for the others.
  HttpResult<> connect_socket(const tcp::resolver::results_type& addresses, std::stop_token stop,
                              Deadline deadline) {
    HttpResult<> outcome = failure(asio::error::make_error_code(asio::error::host_not_found));
    auto left = static_cast<Duration::rep>(addresses.size());
    for (const auto& address : addresses) {
      socket().async_connect(address.endpoint(), begin_step());
      // Shares out the time that is left: with 9 s and 3 addresses the first gets 3 s. If it fails
      // at once, the second gets 9 / 2 = 4.5 s; the last may use all that remains.
      outcome = finish_step(stop, deadline_after(time_until(deadline) / left--));
      if (outcome) break;
      close_socket();
      // Closing the socket aborts the connect, but its handler has yet to run. Left pending, it
      // would store its error as the result of the next address.
      finish_step({}, kNoDeadline).ignore();
    }
    ErrorCode ignored;
    socket().set_option(tcp::no_delay(true), ignored);
    return outcome;
  }

  void note_control(beast::websocket::frame_type type) {
    last_activity_ = std::chrono::steady_clock::now();
    if (type != beast::websocket::frame_type::close) return;
    // The read would go on until the peer also hangs up.
    close_timer_.expires_after(kCloseTimeout);
    close_timer_.async_wait([this](ErrorCode) { abandon(); });
  }

  void read_next() {
    is_reading_ = true;
    stream_.async_read(buffer_, [this](ErrorCode error, size_t) {
      is_reading_ = false;
      // Any read error ends the connection, be it the peer's close or a message over
      // `kMaxMessageBytes`.
      if (error) return abandon();
      last_activity_ = std::chrono::steady_clock::now();
      inbox_ = {
          stream_.got_text() ? WebSocketMessage::Kind::kText : WebSocketMessage::Kind::kBinary,
          beast::buffers_to_string(buffer_.data())};
      buffer_.clear();
      // Otherwise one large message would keep its memory for as long as the connection lasts.
      buffer_.shrink_to_fit();
    });
  }

  void write_next() {
    // The limit is for each message, not for the queue: three queued messages may take up to 45 s.
    write_timer_.expires_after(kWriteTimeout);
    write_timer_.async_wait([this](ErrorCode cancelled) {
      if (!cancelled) give_up_writing();
    });
    stream_.text(outbox_.front().kind == WebSocketMessage::Kind::kText);
    stream_.async_write(asio::buffer(outbox_.front().bytes), [this](ErrorCode error, size_t) {
      write_timer_.cancel();
      if (error) return give_up_writing();
      // The message stays in front until now because the write refers to its bytes. Adding to the
      // back of a deque does not move them.
      outbox_.pop_front();
      --unwritten_;
      if (!outbox_.empty()) write_next();
    });
  }

  void give_up_writing() {
    // After a time-out the aborted write's handler comes here too, and finds the connection
    // already ended.
    if (!has_ended_) write_failed_ = true;
    abandon();
  }

  // Handlers that are still waiting go with this, unrun, after everything that they refer to.
  asio::io_context io_;
  // Without it, an io_context with nothing pending would return 0 at once, which `run_until` takes
  // for a time-out.
  asio::executor_work_guard<asio::io_context::executor_type> keep_waiting_{io_.get_executor()};
  beast::websocket::stream<Transport, /*deflateSupported=*/false> stream_;
  asio::steady_timer write_timer_{io_};
  asio::steady_timer close_timer_{io_};
  beast::flat_buffer buffer_;
  std::optional<ErrorCode> step_;
  std::optional<WebSocketMessage> inbox_;
  std::deque<WebSocketMessage> outbox_;
  Instant last_activity_;
  bool is_reading_ = false;
  bool write_failed_ = false;
  std::atomic<size_t> unwritten_ = 0;
  std::atomic<bool> has_ended_ = false;
};

}  // namespace

HttpResult<std::shared_ptr<WebSocket>> WebSocket::connect(const Url& url,
                                                          const NetworkSettings& network,
                                                          std::stop_token stop, Deadline deadline) {
  const auto open = [&](auto connection) -> HttpResult<std::shared_ptr<WebSocket>> {
    TRY(connection->open(url, stop, deadline));
    return connection;
  };
  if (url.scheme() == "ws") return open(std::make_shared<Connection<tcp::socket>>());
  if (url.scheme() != "wss") {
    return std::unexpected(HttpError{HttpError::Kind::kOther, "不是 WebSocket 地址"});
  }
  // Made before any network use, so an unreadable certificate file fails without a connection. The
  // context may end with this function, since the TLS stream's SSL object holds its own reference
  // to the underlying SSL_CTX.
  auto tls_context = TRY(make_tls_context(network));
  return open(std::make_shared<Connection<TlsStream>>(tls_context));
}

}  // namespace orvana
