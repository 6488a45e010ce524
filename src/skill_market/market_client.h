#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/json.h"
#include "manifest/product.h"
#include "net/http_client.h"

namespace orvana {

// Admits https on its usual port, without credentials, to the platforms' domains. Any other of the
// product's skill domains is object storage, of which only the buckets are admitted.
Result<> validate_url(const Product& product, const Url& url);

struct MarketTimeouts {
  Duration connect = std::chrono::seconds(12);
  // With its redirects and its body.
  Duration request = std::chrono::seconds(60);
  // For each source.
  Duration search = std::chrono::seconds(25);
  Duration version_history = std::chrono::seconds(12);
};

// The skill market's only way to the network, made for one command and ended by its stop token.
// Every address and every redirect passes `validate_url`, every body has a cap, and nothing is
// retried. Any number of threads may use it at once.
class MarketClient {
 public:
  static Result<MarketClient> create(const Product& product, std::string_view app_version,
                                     NetworkSettings network, std::stop_token stop,
                                     MarketTimeouts timeouts = {});

  const Product& product() const { return product_; }
  const MarketTimeouts& timeouts() const { return timeouts_; }

  // A copy whose requests all end within this time from now.
  MarketClient limited_to(Duration duration) const;
  // Whether that time has passed, which explains a failure.
  bool is_out_of_time() const { return time_until(deadline_) == Duration::zero(); }

  Result<std::string> get_text(Url url, size_t limit) const;
  Result<Json> get_json(Url url) const;
  Result<Json> put_json(Url url, const Json& body) const;
  // Streams a package into a new file for its owner alone. A failure may leave part of it there.
  Result<> download(Url url, FileSystem& files, const Path& path) const;

 private:
  MarketClient(const Product& product, HttpClient http, std::string user_agent,
               MarketTimeouts timeouts, std::stop_token stop);

  // A response with any status but success is a failure.
  Result<HttpResponse> send(HttpRequest request, std::string_view context) const;
  Result<std::string> fetch(HttpRequest request, size_t limit) const;

  const Product& product_;
  HttpClient http_;
  std::string user_agent_;
  MarketTimeouts timeouts_;
  std::stop_token stop_;
  Deadline deadline_ = kNoDeadline;
};

}  // namespace orvana
