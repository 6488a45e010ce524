#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "base/handle.h"
#include "net/curl_library.h"
#include "net/http.h"
#include "net/http_client.h"

// The part of the HTTP client that knows libcurl. Private to this folder.

namespace orvana {

Result<> initialize_transfers();

// Connections belong to a multi handle, which only one thread may use at a time. So each transfer
// borrows one, and finds there the connections of the transfers before it.
class ConnectionPool {
 public:
  using Multi = Handle<CURLM, cleanup_multi>;

  // With an idle lifetime, the connections that lie unused for so long are closed then, by a
  // thread that lasts only while some lie unused.
  explicit ConnectionPool(std::optional<Duration> idle_lifetime = {})
      : idle_lifetime_(idle_lifetime) {}

  Multi borrow();
  void give_back(Multi handle);

 private:
  void close_when_idle(std::stop_token stop);

  const std::optional<Duration> idle_lifetime_;
  std::mutex mutex_;
  std::condition_variable_any given_back_;
  // One is enough for requests that follow each other, and a burst leaves no more behind.
  Multi idle_;
  Deadline idle_until_ = kNoDeadline;
  bool is_watching_ = false;
  // Last, so that it ends before what it uses.
  std::jthread closer_;
};

// One request and its response. It makes progress only inside `start` and `read_chunk`.
class Transfer {
 public:
  Transfer(std::shared_ptr<ConnectionPool> pool, Deadline deadline, Duration silence_timeout,
           LeastRate least_rate, std::stop_token stop);
  ~Transfer();

  // Sends the request and waits for the head of the response.
  HttpResult<> start(const HttpRequest& request, const NetworkSettings& network,
                     Duration connect_timeout, std::optional<Duration> idle_lifetime);
  int status() const;
  const std::vector<HttpHeader>& headers() const { return headers_; }
  HttpResult<std::string_view> read_chunk();

 private:
  void set_request(const HttpRequest& request);
  // Runs until `is_ready` holds or the transfer is complete.
  HttpResult<> run_until(auto is_ready);
  static size_t on_header(char* data, size_t, size_t size, Transfer* self);
  static size_t on_body(char* data, size_t, size_t size, Transfer* self);

  const std::shared_ptr<ConnectionPool> pool_;
  const Deadline deadline_;
  const Duration silence_timeout_;
  const std::stop_token stop_;
  ConnectionPool::Multi multi_;
  Handle<curl_slist, free_lines> request_headers_;
  Handle<CURL, cleanup_easy> easy_;

  std::vector<HttpHeader> headers_;
  size_t head_bytes_ = 0;
  bool head_is_complete_ = false;
  std::string chunk_;
  bool chunk_was_read_ = false;
  LeastRateMeter least_rate_meter_;
  std::optional<CURLcode> outcome_;
};

}  // namespace orvana
