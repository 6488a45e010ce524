/*
 * Sends a request through pooled transfers and follows redirects itself, one transfer for each
 * hop. Each round checks the request, starts a transfer and looks at the status; then it either
 * hands the response to the caller or rewrites the request for the next address. The response owns
 * its transfer, from which the caller then reads the body in chunks.
 */
#include "net/http_client.h"

#include <algorithm>

#include "base/text.h"
#include "net/transfer.h"

namespace orvana {
namespace {

std::unexpected<HttpError> other_error(std::string message) {
  return std::unexpected(HttpError{HttpError::Kind::kOther, std::move(message)});
}

std::unexpected<HttpError> refused_redirect(std::string message) {
  return std::unexpected(HttpError{HttpError::Kind::kRedirect, std::move(message)});
}

bool is_token(std::string_view text) {
  return is_ascii_word(text, "!#$%&'*+-.^_`|~");
}

// The messages are fixed texts, so they keep the rule that an error never holds the URL or a
// header's value.
HttpResult<> check_request(const HttpRequest& request) {
  if (!request.url.is_http_or_https()) return other_error("URL scheme is not allowed");
  // An address stored before user info was refused must not send it, as a Basic login or otherwise.
  if (request.url.has_credentials()) return other_error("URL names a user");
  if (!is_token(request.method)) return other_error("invalid HTTP method");
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name)) return other_error("invalid header name");
    // A line break would let the value write headers of its own.
    if (has_control_character(value)) return other_error("invalid header value");
  }
  return {};
}

std::optional<Url> redirect_target(const HttpResponse& response, const Url& from) {
  const int status = response.status();
  if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) {
    return std::nullopt;
  }
  const auto location = response.header("Location");
  // A Location that is missing or cannot be resolved gives no target, and `send` then returns the
  // redirect response as it is.
  return location ? from.resolve(*location).ok() : std::nullopt;
}

void remove_header(HttpRequest& request, std::string_view name) {
  std::erase_if(request.headers, [&](const HttpHeader& header) {
    return equals_ignoring_ascii_case(header.name, name);
  });
}

void redirect(HttpRequest& request, int status, Url target) {
  // The origins are compared before the URL is replaced below. Headers removed here are not put
  // back if a later hop returns to the first origin.
  if (!target.has_same_origin(request.url)) {
    for (const char* name : {"Authorization", "Proxy-Authorization", "Cookie", "Host"}) {
      remove_header(request, name);
    }
  }
  // 307 and 308 repeat the method and the body. After the others a POST becomes a GET without a
  // body, so the headers that described the body go too; HEAD stays HEAD.
  if (status != 307 && status != 308 && request.method != "HEAD") {
    request.method = "GET";
    request.body.reset();
    remove_header(request, "Content-Type");
    remove_header(request, "Content-Length");
  }
  request.url = std::move(target);
}

}  // namespace

HttpResponse::HttpResponse(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
// Defined where Transfer is a complete type, which destroying the unique_ptr needs.
HttpResponse::~HttpResponse() = default;

int HttpResponse::status() const {
  return transfer_->status();
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  // Of several headers with the same name, the first one is returned.
  for (const HttpHeader& header : transfer_->headers()) {
    if (equals_ignoring_ascii_case(header.name, name)) return header.value;
  }
  return std::nullopt;
}

HttpResult<std::string_view> HttpResponse::read_chunk() {
  return transfer_->read_chunk();
}

HttpResult<std::string> HttpResponse::read_body(size_t limit) {
  std::string body;
  while (true) {
    const std::string_view chunk = TRY(read_chunk());
    // An empty chunk marks the end of the body.
    if (chunk.empty()) return body;
    // `body` never grows past `limit`, so the subtraction cannot wrap. With a limit of 10 and 8
    // bytes held, a chunk of 2 fits and one of 3 is refused.
    if (chunk.size() > limit - body.size()) return other_error("response body is too large");
    body += chunk;
  }
}

HttpClient::HttpClient(HttpClientOptions options)
    : options_(std::move(options)),
      pool_(std::make_shared<ConnectionPool>(options_.idle_lifetime)) {}

Result<HttpClient> HttpClient::create(HttpClientOptions options) {
  TRY(initialize_transfers());
  return HttpClient(std::move(options));
}

HttpResult<HttpResponse> HttpClient::send(HttpRequest request, std::stop_token stop) const {
  // One deadline covers the whole chain; a redirect does not start the time again.
  const Deadline deadline = deadline_after(request.timeout.value_or(options_.timeout));
  const RedirectPolicy& policy = options_.redirects;
  for (size_t hops = 0;; ++hops) {
    // Checked on every hop, because after a redirect the URL comes from the server's answer.
    TRY(check_request(request));
    auto transfer = std::make_unique<Transfer>(pool_, deadline, options_.silence_timeout,
                                               options_.least_rate, stop);
    TRY(transfer->start(request, options_.network, options_.connect_timeout,
                        options_.idle_lifetime));
    HttpResponse response(std::move(transfer));

    // A limit of 0 turns following off: the caller gets the redirect response itself, not an
    // error.
    auto target = policy.limit > 0 ? redirect_target(response, request.url) : std::nullopt;
    if (!target) return response;
    // With a limit of 3, hops 0 to 2 may be followed and a redirect at hop 3 is refused, so at
    // most four requests are sent.
    if (hops == policy.limit) return refused_redirect("too many redirects");
    if (policy.check) {
      // The policy sees the target before anything is sent to it.
      if (auto allowed = policy.check(*target); !allowed) return refused_redirect(allowed.error());
    }
    redirect(request, response.status(), std::move(*target));
  }
}

}  // namespace orvana
