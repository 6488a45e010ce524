#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/file_system.h"
#include "base/result.h"
#include "base/url.h"

namespace orvana {

struct HttpError {
  // A connection error covers name resolution, the proxy and the TLS handshake. A redirect error is
  // one that the client's policy refused to follow. A slow one is a body below the least rate.
  enum class Kind { kTimeout, kConnection, kRedirect, kStopped, kSlow, kOther };

  Kind kind;
  // Never holds the URL or a header's value.
  std::string message;
};

inline std::string error_text(HttpError error) {
  return std::move(error.message);
}

template <typename T = void>
using HttpResult = Result<T, HttpError>;

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  Url url;
  std::string method = "GET";
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;
  // In place of the client's.
  std::optional<Duration> timeout;
};

// How the application reaches the network, whatever it asks there.
struct NetworkSettings {
  // Ignore the system's proxy settings.
  bool no_proxy = true;
  // The only authorities to trust, in place of the system's. Certificates are always verified.
  std::optional<Path> ca_file;
};

}  // namespace orvana
