#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace orvana {

struct UrlHost {
  enum class Kind { kName, kIpv4, kIpv6 };

  Kind kind = Kind::kName;
  // As it stands in the serialized URL: a domain in lower-case ASCII, an IPv4 address in dotted
  // decimal, an IPv6 address in brackets.
  std::string text;

  bool operator==(const UrlHost&) const = default;
};

// The host of a URL whose scheme is special (http, https, ws, wss, ftp, file).
Result<UrlHost> parse_special_host(std::string_view text);
// The host of any other URL, where a name is neither lower-cased nor read as an IPv4 address.
Result<UrlHost> parse_opaque_host(std::string_view text);

}  // namespace orvana
