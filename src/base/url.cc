/*
 * Parses, resolves, changes and prints URLs. Parsing takes off the fragment, the query and the
 * scheme, and `parse_location` then reads what is left as a host with a path, as a path relative
 * to a base, or as one opaque path. The scheme has to be known first, because it decides whether a
 * host is needed, how it is read and which port is the default. User info, path, query and
 * fragment are encoded when they are stored, so `href` only joins them.
 */
#include "base/url.h"

#include <algorithm>
#include <charconv>

#include "base/encoding.h"
#include "base/text.h"

namespace orvana {
namespace {

constexpr std::string_view kFragmentReserved = " \"<>`";
// A "#" here would begin the fragment when the URL is read back; within a fragment it has no such
// meaning, so it is not in the set above.
constexpr std::string_view kQueryReserved = " \"#<>";
constexpr std::string_view kSpecialQueryReserved = " \"#<>'";
constexpr std::string_view kPathReserved = " \"#<>?`{}";
constexpr std::string_view kUserReserved = " \"#<>?`{}/:;=@[\\]^|";

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// Drops control characters and spaces at both ends, and tabs and line breaks everywhere.
std::string clean(std::string_view text) {
  // As a signed `char`, the bytes of non-ASCII characters could be negative and would pass for
  // padding.
  const auto is_padding = [](unsigned char c) { return c <= ' '; };
  while (!text.empty() && is_padding(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_padding(text.back())) text.remove_suffix(1);
  std::string cleaned = to_valid_utf8(text);
  std::erase_if(cleaned, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  return cleaned;
}

// Cuts the text off at `position`, and returns what stood after the character there.
std::optional<std::string_view> cut_at(std::string_view& text, size_t position) {
  // No tail and an empty one differ: "a?" has an empty query, which `href` prints as "?", while
  // "a" has none.
  if (position == text.npos) return std::nullopt;
  const std::string_view tail = text.substr(position + 1);
  text = text.substr(0, position);
  return tail;
}

std::optional<std::string> take_scheme(std::string_view& text) {
  const auto end = std::ranges::find_if_not(text, [](char c) {
    return is_ascii_letter(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
  });
  // The test for the end comes first, so that `front` is not called on an empty text. Without a
  // scheme the text stays untouched: "1a:b" has none, as a digit cannot begin one.
  if (end == text.end() || *end != ':' || !is_ascii_letter(text.front())) return std::nullopt;
  std::string scheme = to_ascii_lower({text.begin(), end});
  text.remove_prefix(scheme.size() + 1);
  return scheme;
}

Result<uint16_t> parse_port(std::string_view digits) {
  uint16_t port = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, port);
  // Values above 65535 are out of range for the type, and "80a" stops before the end.
  if (error != std::errc() || stop != end) return fail("invalid port number");
  return port;
}

bool is_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_letter(text[0]) && (text[1] == ':' || text[1] == '|');
}

// "." and ".." count as such even when they are percent-encoded.
bool is_dots(std::string_view segment, std::string_view dots) {
  // An encoded dot such as "%2e" takes 3 bytes, so a segment longer than that for each dot cannot
  // match and is not decoded.
  return segment.size() <= 3 * dots.size() && percent_decode(segment) == dots;
}

}  // namespace

Result<Url> Url::parse(std::string_view text) {
  return parse(text, nullptr);
}

Result<Url> Url::resolve(std::string_view text) const {
  return parse(text, this);
}

Result<Url> Url::parse(std::string_view text, const Url* base) {
  const std::string cleaned = clean(text);
  std::string_view location = cleaned;
  // The fragment goes first, since a "?" after the "#" belongs to it: "a#b?c" has no query.
  const auto fragment = cut_at(location, location.find('#'));
  const auto query = cut_at(location, location.find('?'));

  Url url;
  if (auto scheme = take_scheme(location)) {
    url.scheme_ = std::move(*scheme);
    // "http:path" is relative to an http base; for other schemes, naming one makes a URL absolute.
    if (base && (base->scheme_ != url.scheme_ || !url.is_special())) base = nullptr;
  } else if (base && (base->is_hierarchical() || cleaned.starts_with('#'))) {
    // A base that is not hierarchical has no path to resolve against, so it serves only a text
    // that begins with "#".
    url.scheme_ = base->scheme_;
  } else {
    return fail("relative URL without a base");
  }

  // Comes before the query and the fragment are set, because it may overwrite the whole object
  // with the base.
  TRY(url.parse_location(location, base));
  if (query) url.set_query(query);
  if (fragment) url.fragment_ = percent_encode(*fragment, kFragmentReserved);
  return url;
}

// `text` is what stands between the scheme and the query.
Result<> Url::parse_location(std::string_view text, const Url* base) {
  // Counts the slashes at the start; a text of nothing else counts in full.
  const size_t leading = std::min(text.find_first_not_of(slashes()), text.size());
  const bool needs_host = default_port(scheme_).has_value();
  if (leading >= 2 || (needs_host && !base)) {
    return parse_authority_and_path(text.substr(needs_host ? leading : 2));
  }

  if (base) {
    *this = *base;
    fragment_.reset();
    if (text.empty()) return {};
    query_.reset();
  } else if (scheme_ == "file") {
    host_.emplace();
  }

  if (base && leading == 0) {
    // The relative path takes the place of the last segment: "c" against "/a/b" gives "/a/c".
    remove_last_segment();
    append_segments(text);
  } else if (host_ || leading == 1) {
    path_.clear();
    append_segments(text.substr(leading));
  } else {
    path_ = percent_encode(text, "");
  }
  return {};
}

Result<> Url::parse_authority_and_path(std::string_view text) {
  const std::string_view authority = text.substr(0, text.find_first_of(slashes()));
  std::string_view path = text.substr(authority.size());
  if (scheme_ != "file") {
    TRY(parse_authority(authority));
  } else if (authority.empty() || is_drive_letter(authority)) {
    host_.emplace();
    path = text;
  } else {
    host_ = TRY(parse_special_host(authority));
    if (host_->text == "localhost") host_.emplace();
  }
  set_path(path);
  return {};
}

Result<> Url::parse_authority(std::string_view text) {
  std::string_view host = text;
  // The last "@" ends the user info, so an earlier one is part of it: "a@b@h" has the user "a%40b"
  // and the host "h". The password must be cut off before the username is read from what remains.
  if (const auto after_user = cut_at(text, text.rfind('@'))) {
    host = *after_user;
    password_ = percent_encode(cut_at(text, text.find(':')).value_or(""), kUserReserved);
    username_ = percent_encode(text, kUserReserved);
    if (host.empty()) return fail("empty host");
  }

  // In a bracketed IPv6 host the search begins at the "]", so that the colons inside "[::1]:81"
  // are not taken for the port's.
  const auto port = cut_at(host, host.find(':', host.starts_with('[') ? host.find(']') : 0));
  if (port && host.empty()) return fail("empty host");
  host_ = TRY(is_special() ? parse_special_host(host) : parse_opaque_host(host));
  if (port && !port->empty()) port_ = TRY(parse_port(*port));
  if (port_ == default_port(scheme_)) port_.reset();
  return {};
}

void Url::append_segments(std::string_view text) {
  for (std::optional rest = text; rest;) {
    std::string_view segment = *rest;
    rest = cut_at(segment, segment.find_first_of(slashes()));
    if (is_dots(segment, "..") || is_dots(segment, ".")) {
      if (is_dots(segment, "..")) remove_last_segment();
      // Dots at the end still name a directory: "a/b/.." becomes "/a/" and not "/a".
      if (!rest) path_ += '/';
    } else if (scheme_ == "file" && path_.empty() && is_drive_letter(segment)) {
      // Also turns the old form "C|" into "C:".
      path_ = fmt::format("/{}:", segment[0]);
    } else {
      path_.append("/").append(percent_encode(segment, kPathReserved));
    }
  }
}

void Url::remove_last_segment() {
  if (path_.empty()) return;
  // A ".." cannot climb above the drive: "/C:" stays. The check for an empty path above is what
  // allows the `substr(1)`.
  if (scheme_ == "file" && is_drive_letter(std::string_view(path_).substr(1))) return;
  path_.erase(path_.rfind('/'));
}

void Url::set_path(std::string_view path) {
  if (!is_hierarchical()) return;
  path_.clear();
  if (path.empty() && host_ && !is_special()) return;
  if (!path.empty() && slashes().contains(path.front())) path.remove_prefix(1);
  append_segments(path);
}

void Url::set_query(std::optional<std::string_view> query) {
  const std::string_view reserved = is_special() ? kSpecialQueryReserved : kQueryReserved;
  query_ = query ? std::optional(percent_encode(*query, reserved)) : std::nullopt;
}

void Url::append_query_pair(std::string_view name, std::string_view value) {
  const std::string earlier = query_.value_or("");
  query_ = fmt::format("{}{}{}={}", earlier, earlier.empty() ? "" : "&", form_encode(name),
                       form_encode(value));
}

bool Url::is_special() const {
  return scheme_ == "file" || default_port(scheme_);
}

bool Url::is_loopback() const {
  // The kind is checked along with the prefix, so that a host name such as "127.example.com" does
  // not count.
  return host_ && (host_->text == "localhost" || host_->text == "[::1]" ||
                   (host_->kind == UrlHost::Kind::kIpv4 && host_->text.starts_with("127.")));
}

bool Url::has_same_origin(const Url& other) const {
  return scheme_ == other.scheme_ && host_ == other.host_ && port_ == other.port_;
}

std::string Url::host_and_port() const {
  if (!host_) return "";
  return port_ ? fmt::format("{}:{}", host_->text, *port_) : host_->text;
}

std::string Url::origin() const {
  return fmt::format("{}://{}", scheme_, host_and_port());
}

std::string Url::href() const {
  std::string text = scheme_ + ':';
  if (host_) {
    text += "//" + username_;
    if (!password_.empty()) text += ':' + password_;
    if (!username_.empty() || !password_.empty()) text += '@';
    text += host_and_port();
  } else if (path_.starts_with("//")) {
    text += "/.";  // Or the path would read back as a host.
  }
  text += path_;
  if (query_) text += '?' + *query_;
  if (fragment_) text += '#' + *fragment_;
  return text;
}

Result<> refuse_user_info(const Url& url, std::string_view written, std::string_view refusal) {
  const size_t scheme_end = written.find("://");
  const std::string_view rest =
      scheme_end == std::string_view::npos ? "" : written.substr(scheme_end + 3);
  if (url.has_credentials() || rest.substr(0, rest.find_first_of("/?#")).contains('@')) {
    return fail("{}", refusal);
  }
  return {};
}

}  // namespace orvana
