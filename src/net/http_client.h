#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "net/http.h"
#include "net/least_rate.h"

namespace orvana {

class ConnectionPool;
class Transfer;

struct RedirectPolicy {
  // With 0 a redirect is the response. Otherwise one more than this many is an error.
  size_t limit = 0;
  // Asked before each hop, if set. Its message fails the request.
  std::function<Result<>(const Url& target)> check;
};

struct HttpClientOptions {
  NetworkSettings network;
  Duration connect_timeout;
  // For a whole request: its redirects and its body too.
  Duration timeout;
  RedirectPolicy redirects;
  // For each wait, for the head or for the next piece of a body. It ends a stalled download long
  // before a `timeout` that is generous enough for a slow one.
  Duration silence_timeout = Duration::max();
  // A body must bring at least `bytes` in any `window` of the time spent waiting for it, or it is
  // given up: a server that trickles could otherwise hold a download for as long as it liked.
  LeastRate least_rate;
  // How long a kept connection may lie unused and still serve a request, in whole seconds rounded
  // up; else libcurl's 118 s.
  std::optional<Duration> idle_lifetime;
};

// A response whose head has arrived. The body is received only as it is read, still under the
// request's time-out and stop token; dropping the response abandons the rest.
class HttpResponse {
 public:
  HttpResponse(HttpResponse&&) noexcept;
  ~HttpResponse();

  int status() const;
  bool is_success() const { return status() >= 200 && status() <= 299; }
  // The first header of that name, in any case.
  std::optional<std::string> header(std::string_view name) const;

  // The next piece of the body, valid until the next call; empty at the end. A body that is cut
  // short ends in an error.
  HttpResult<std::string_view> read_chunk();
  // The rest of the body, or an error when it is longer than `limit`.
  HttpResult<std::string> read_body(size_t limit);

 private:
  friend class HttpClient;
  explicit HttpResponse(std::unique_ptr<Transfer> transfer);

  std::unique_ptr<Transfer> transfer_;
};

// A blocking HTTP/1.1 client that keeps its connections for later requests. Any number of threads
// may send at once, and a response may outlive the client.
class HttpClient {
 public:
  static Result<HttpClient> create(HttpClientOptions options);

  // Waits for the response's head. Any status is a response, not an error. Credentials are not
  // passed on to another origin by a redirect.
  HttpResult<HttpResponse> send(HttpRequest request, std::stop_token stop) const;

 private:
  explicit HttpClient(HttpClientOptions options);

  HttpClientOptions options_;
  std::shared_ptr<ConnectionPool> pool_;
};

}  // namespace orvana
