#include "base/url_host.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include <arpa/inet.h>
#include <unicode/uidna.h>

#include "base/encoding.h"
#include "base/text.h"

namespace orvana {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kForbiddenInHost = "\0\t\n\r #/:<>?@[\\]^|"sv;

// The longest run of two or more zero groups, the first of equals, is written as "::".
std::string format_ipv6(const std::array<uint16_t, 8>& groups) {
  const auto is_set = [](uint16_t group) { return group != 0; };
  auto run = groups.end();
  auto run_end = groups.end();
  for (auto start = groups.begin(); start != groups.end(); ++start) {
    const auto end = std::find_if(start, groups.end(), is_set);
    if (end - start > std::max<ptrdiff_t>(1, run_end - run)) {
      run = start;
      run_end = end;
    }
  }
  return fmt::format("[{:x}{}{:x}]", fmt::join(groups.begin(), run, ":"),
                     run == run_end ? "" : "::", fmt::join(run_end, groups.end(), ":"));
}

Result<UrlHost> parse_ipv6(std::string_view bracketed) {
  std::array<uint16_t, 8> groups{};
  const std::string address(bracketed.substr(1, bracketed.size() - 2));
  if (!bracketed.ends_with(']') || address.contains('\0') ||
      inet_pton(AF_INET6, address.c_str(), groups.data()) != 1) {
    return fail("invalid IPv6 address");
  }
  for (uint16_t& group : groups) group = ntohs(group);
  return UrlHost{UrlHost::Kind::kIpv6, format_ipv6(groups)};
}

// Decimal, octal after "0" or hexadecimal after "0x". One that overflows is still a number.
std::optional<uint64_t> parse_ipv4_number(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x")) {
    base = 16;
    text.remove_prefix(2);
    if (text.empty()) return 0;
  } else if (text.starts_with('0')) {
    base = 8;
  }
  uint64_t number = UINT64_MAX;
  const char* end = text.data() + text.size();
  if (text.empty() || std::from_chars(text.data(), end, number, base).ptr != end) {
    return std::nullopt;
  }
  return number;
}

bool is_number(std::string_view label) {
  return (!label.empty() && std::ranges::all_of(label, is_ascii_digit)) || parse_ipv4_number(label);
}

// Each label is one byte of the address, except that the last fills all that remain.
Result<UrlHost> parse_ipv4(const std::vector<std::string_view>& labels) {
  if (labels.size() > 4) return fail("invalid IPv4 address");
  uint64_t address = 0;
  for (size_t i = 0; i < labels.size(); ++i) {
    const size_t bits = i + 1 < labels.size() ? 8 : 32 - 8 * i;
    const auto number = parse_ipv4_number(labels[i]);
    if (!number || *number >> bits != 0) return fail("invalid IPv4 address");
    address = address << bits | *number;
  }
  return UrlHost{UrlHost::Kind::kIpv4,
                 fmt::format("{}.{}.{}.{}", address >> 24, address >> 16 & 255, address >> 8 & 255,
                             address & 255)};
}

Result<std::string> domain_to_ascii(std::string_view domain) {
  std::string ascii = to_ascii_lower(domain);
  const auto is_ascii = [](unsigned char c) { return c < 0x80; };
  if (std::ranges::all_of(ascii, is_ascii) && !ascii.contains("xn--")) return ascii;

  // Far above any name that resolves. Normalizing is quadratic in a run of combining marks.
  constexpr size_t kMaxBytes = 4096;
  if (domain.size() > kMaxBytes) return fail("invalid international domain name");

  // The URL Standard checks neither hyphens nor lengths.
  constexpr uint32_t kTolerated = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                  UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                  UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  UErrorCode status = U_ZERO_ERROR;
  const icu::LocalUIDNAPointer idna(uidna_openUTS46(
      UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status));
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  char converted[kMaxBytes];
  const int32_t length =
      uidna_nameToASCII_UTF8(idna.getAlias(), domain.data(), static_cast<int32_t>(domain.size()),
                             converted, sizeof converted, &info, &status);
  if (U_FAILURE(status) || (info.errors & ~kTolerated) != 0) {
    return fail("invalid international domain name");
  }
  return std::string(converted, length);
}

}  // namespace

Result<UrlHost> parse_special_host(std::string_view text) {
  if (text.starts_with('[')) return parse_ipv6(text);

  std::string domain = TRY(domain_to_ascii(percent_decode(text)));
  if (domain.empty()) return fail("empty host");
  if (domain.find_first_of(kForbiddenInHost) != domain.npos || domain.contains('%') ||
      has_control_character(domain)) {
    return fail("invalid domain character");
  }

  auto labels = split(domain, '.');
  if (labels.size() > 1 && labels.back().empty()) labels.pop_back();
  if (is_number(labels.back())) return parse_ipv4(labels);
  return UrlHost{UrlHost::Kind::kName, std::move(domain)};
}

Result<UrlHost> parse_opaque_host(std::string_view text) {
  if (text.starts_with('[')) return parse_ipv6(text);
  if (text.find_first_of(kForbiddenInHost) != text.npos) return fail("invalid host character");
  return UrlHost{UrlHost::Kind::kName, percent_encode(text, "")};
}

}  // namespace orvana
