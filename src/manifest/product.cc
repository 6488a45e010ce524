#include "manifest/product.h"

#include <algorithm>

#include "base/encoding.h"
#include "base/text.h"
#include "base/url.h"

namespace orvana {

extern const std::string_view kProductJson;
// From `./run --relay`; blank otherwise.
extern const std::string_view kRelayUrlOfBuild;

namespace {

bool is_service_url(std::string_view text) {
  const auto url = Url::parse(text);
  return url && trim(text) == text && url->is_secure();
}

// It is compared as text with normalized addresses, so it has to be one.
bool is_relay_url(std::string_view text) {
  const auto url = Url::parse(text);
  return is_service_url(text) && !text.ends_with('/') && text == url->origin() + url->path();
}

bool is_dotted_name(std::string_view text) {
  const auto is_label = [](std::string_view label) { return is_ascii_word(label, "-"); };
  return text.contains('.') && std::ranges::all_of(split(text, '.'), is_label);
}

bool is_key_prefix(std::string_view text) {
  const auto is_lower = [](char c) { return c >= 'a' && c <= 'z'; };
  return text.size() == 3 && is_lower(text[0]) && is_lower(text[1]) && text[2] == '-';
}

bool is_email_address(std::string_view text) {
  const auto halves = split(text, '@');
  return halves.size() == 2 && !is_blank(halves[0]) && is_dotted_name(halves[1]);
}

// A comment line, then the Base64 of the algorithm, the key's id and the key.
bool is_minisign_key(std::string_view text) {
  const std::string file = base64_decode(text).value_or("");
  const auto lines = split(trim(file), '\n');
  return lines.size() == 2 && base64_decode(trim(lines[1])).value_or("").size() == 2 + 8 + 32;
}

struct Rule {
  bool (*holds)(std::string_view value);
  std::string_view requirement;
};

Rule rule_for(std::string_view key) {
  if (key == "relay_url") {
    return {is_relay_url,
            "an https address (http only on loopback) with a lower-case host and a path such as "
            "/v1, and no user name, default port, query or final slash"};
  }
  if (key.ends_with("_url") || key == "download_site") {
    return {is_service_url, "an https address (http only on loopback)"};
  }
  if (key.ends_with("identifier") || key == "skill_domains") {
    return {is_dotted_name, "a dotted name of letters, digits and hyphens"};
  }
  if (key == "key_prefix") return {is_key_prefix, "two lower-case letters and a hyphen"};
  if (key == "support_email") return {is_email_address, "an e-mail address"};
  if (key == "update_public_key") {
    return {is_minisign_key, "the Base64 of a minisign public key file"};
  }
  if (key == "applications_dir" || key == "system_tools_dir" || key == "ca_file") {
    return {[](std::string_view path) { return path.starts_with('/'); }, "an absolute path"};
  }
  return {[](std::string_view text) { return !is_blank(text); }, "a text that is not blank"};
}

Result<> check(std::string_view key, const std::string& value) {
  const Rule rule = rule_for(key);
  if (rule.holds(value)) return {};
  return fail("\"{}\" must be {}, not {}", key, rule.requirement, to_json_text(value));
}

Result<> check(std::string_view key, const std::optional<std::string>& value) {
  return value ? check(key, *value) : Result<>();
}

Result<> check(std::string_view key, const std::vector<std::string>& values) {
  for (const std::string& value : values) TRY(check(key, value));
  return {};
}

template <typename T>
Result<> check_setting(const OrderedJson& settings, std::string_view key, const T&) {
  const auto found = settings.find(key);
  if (found == settings.end()) return {};  // The record reader knows which keys may be missing.
  return check(key, TRY(read_json<T>(*found).context("\"{}\": {}", key)));
}

}  // namespace

std::string Product::relay_origin() const {
  return Url::parse(relay_url)->origin();
}

Result<Product> load_product(std::string_view overlay) {
  OrderedJson settings = TRY(parse_ordered_json(kProductJson));
  const OrderedJson changes = TRY(parse_ordered_json(overlay));
  if (!settings.is_object() || !changes.is_object()) return fail("expected one JSON object");
  if (!is_blank(kRelayUrlOfBuild)) settings["relay_url"] = trim(kRelayUrlOfBuild);
  settings.update(changes);

  Result<> outcome;
  const Product shape;
  Product::fields(shape, [&](std::string_view key, const auto& field) {
    if (outcome) outcome = check_setting(settings, key, field);
  });
  TRY(std::move(outcome));
  return read_json<Product>(settings);
}

}  // namespace orvana
