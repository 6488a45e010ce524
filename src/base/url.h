#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/url_host.h"

namespace orvana {

// A URL as the WHATWG URL Standard reads it, and so as the web view does. Every address is judged
// in this form and handed on as `href`, never as it was typed: other parsers find other hosts in
// the same text.
class Url {
 public:
  // An absolute URL. The error never quotes the text.
  static Result<Url> parse(std::string_view text);
  // A URL that may be relative to this one.
  Result<Url> resolve(std::string_view text) const;

  const std::string& scheme() const { return scheme_; }
  const std::optional<UrlHost>& host() const { return host_; }
  // Absent when it is the scheme's default.
  std::optional<uint16_t> port() const { return port_; }
  const std::string& path() const { return path_; }
  const std::optional<std::string>& query() const { return query_; }

  std::string href() const;
  // Scheme, host and port, as in "https://example.com:8443".
  std::string origin() const;

  bool has_credentials() const { return !username_.empty() || !password_.empty(); }
  bool is_http_or_https() const { return scheme_ == "http" || scheme_ == "https"; }
  // "localhost", 127.0.0.0/8 or [::1].
  bool is_loopback() const;
  // https, or http that never leaves this machine.
  bool is_secure() const { return scheme_ == "https" || (scheme_ == "http" && is_loopback()); }
  // False for one like "mailto:someone", whose path is not a list of segments.
  bool is_hierarchical() const { return host_ || path_.starts_with('/'); }
  bool has_same_origin(const Url& other) const;

  // Does nothing to a URL that is not hierarchical.
  void set_path(std::string_view path);
  void set_query(std::optional<std::string_view> query);
  void append_query_pair(std::string_view name, std::string_view value);
  void clear_fragment() { fragment_.reset(); }

  bool operator==(const Url&) const = default;

 private:
  Url() = default;

  static Result<Url> parse(std::string_view text, const Url* base);
  Result<> parse_location(std::string_view text, const Url* base);
  Result<> parse_authority_and_path(std::string_view text);
  Result<> parse_authority(std::string_view text);
  void append_segments(std::string_view text);
  void remove_last_segment();
  bool is_special() const;
  std::string_view slashes() const { return is_special() ? "/\\" : "/"; }
  std::string host_and_port() const;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<UrlHost> host_;
  std::optional<uint16_t> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// No address setting or argument may name a user: the host would be sent the password, and the page
// would show it. Other parsers find a user where ours finds none, as in "https://a\@b/", so an "@"
// in the authority as it was written counts too. The refusal is the setting's own text.
Result<> refuse_user_info(const Url& url, std::string_view written, std::string_view refusal);

}  // namespace orvana
