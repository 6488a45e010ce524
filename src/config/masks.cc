#include "config/masks.h"

#include "base/secret_filter.h"
#include "base/text.h"
#include "base/url.h"

namespace orvana {
namespace {

std::string mask_label(std::string_view label) {
  switch (count_characters(label)) {
    case 0:
      return "";
    case 1:
      return "*";
    case 2:
      return fmt::format("{}*", first_characters(label, 1));
    default:
      return fmt::format("{}***{}", first_characters(label, 1), last_characters(label, 1));
  }
}

std::string mask_ipv6(std::string_view bracketed) {
  const auto groups = split(bracketed.substr(1, bracketed.size() - 2), ':');
  const auto or_zero = [](std::string_view group) { return group.empty() ? "0" : group; };
  return fmt::format("[{}:*:*:*:{}]", or_zero(groups.front()), or_zero(groups.back()));
}

std::string mask_labels(const UrlHost& host) {
  if (equals_ignoring_ascii_case(host.text, "localhost")) return "localhost";
  if (host.kind == UrlHost::Kind::kIpv6) return mask_ipv6(host.text);

  const auto labels = split(host.text, '.');
  if (host.kind == UrlHost::Kind::kIpv4) {
    return fmt::format("{}.*.*.{}", labels.front(), labels.back());
  }
  if (labels.size() == 1) return mask_label(host.text);
  std::string masked;
  for (size_t i = 0; i + 1 < labels.size(); ++i) masked += mask_label(labels[i]) + '.';
  return masked.append(labels.back());
}

}  // namespace

std::string mask_api_key(const Product& product, std::string_view key) {
  return mask_secret(product.key_prefix, key);
}

std::string mask_host(std::string_view text) {
  const auto url = Url::parse(text);
  if (!url || !url->host() || url->host()->text.empty()) return "***";
  const std::string host = mask_labels(*url->host());
  return url->port() ? fmt::format("{}:{}", host, *url->port()) : host;
}

}  // namespace orvana
