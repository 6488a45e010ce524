#include "base/key_material.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/text.h"

namespace orvana {
namespace {

bool is_alphanumeric(char c) {
  return is_ascii_letter(c) || is_ascii_digit(c);
}
bool is_word(char c) {
  return is_alphanumeric(c) || c == '_';
}
bool is_url_safe(char c) {
  return is_word(c) || c == '-';
}
bool is_dotted(char c) {
  return is_url_safe(c) || c == '.';
}
bool is_base64(char c) {
  return is_alphanumeric(c) || c == '+' || c == '/';
}
bool is_upper_or_digit(char c) {
  return (c >= 'A' && c <= 'Z') || is_ascii_digit(c);
}

// A token: its prefix, then a run of `body` characters whose length lies in [shortest, longest].
struct TokenForm {
  std::string_view prefix;
  bool (*body)(char);
  size_t shortest;
  size_t longest;
  std::string_view kind;
};

constexpr size_t kUnbounded = SIZE_MAX;

constexpr auto kTokenForms = std::to_array<TokenForm>({
    {"ghp_", is_alphanumeric, 36, 36, "GitHub 令牌"},
    {"gho_", is_alphanumeric, 36, 36, "GitHub 令牌"},
    {"ghu_", is_alphanumeric, 36, 36, "GitHub 令牌"},
    {"ghs_", is_alphanumeric, 36, 36, "GitHub 令牌"},
    {"ghr_", is_alphanumeric, 36, 36, "GitHub 令牌"},
    {"github_pat_", is_word, 82, 82, "GitHub 令牌"},
    {"glpat-", is_url_safe, 20, 20, "GitLab 令牌"},
    {"xoxb-", is_url_safe, 20, kUnbounded, "Slack 令牌"},
    {"xoxp-", is_url_safe, 20, kUnbounded, "Slack 令牌"},
    {"xoxa-", is_url_safe, 20, kUnbounded, "Slack 令牌"},
    {"xoxr-", is_url_safe, 20, kUnbounded, "Slack 令牌"},
    {"xoxs-", is_url_safe, 20, kUnbounded, "Slack 令牌"},
    {"sk_live_", is_alphanumeric, 24, 247, "Stripe 密钥"},
    {"rk_live_", is_alphanumeric, 24, 247, "Stripe 密钥"},
    {"AIza", is_url_safe, 35, 35, "Google API 密钥"},
    {"npm_", is_alphanumeric, 36, 36, "npm 令牌"},
    {"pypi-AgEIcHlwaS5vcmc", is_url_safe, 50, kUnbounded, "PyPI 令牌"},
    {"hf_", is_ascii_letter, 34, 34, "Hugging Face 令牌"},
    {"sk-ant-api03-", is_url_safe, 80, kUnbounded, "Anthropic API 密钥"},
    {"sk-proj-", is_url_safe, 40, kUnbounded, "OpenAI API 密钥"},
    {"sk-svcacct-", is_url_safe, 40, kUnbounded, "OpenAI API 密钥"},
    {"sk-admin-", is_url_safe, 40, kUnbounded, "OpenAI API 密钥"},
    {"SG.", is_dotted, 66, 66, "SendGrid API 密钥"},
});

size_t run_of(std::string_view text, size_t from, bool (*is_part)(char), size_t most) {
  size_t end = from;
  while (end < text.size() && end - from <= most && is_part(text[end])) ++end;
  return end - from;
}

// Whether a token may begin at `at`: no word goes on from before it.
bool starts_word(std::string_view text, size_t at) {
  return at == 0 || !is_word(text[at - 1]);
}

uint16_t pair_at(std::string_view text, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(text[at]) << 8 |
                               static_cast<unsigned char>(text[at + 1]));
}

// The first token in the text, in one pass: most pairs of bytes begin no prefix, and a table says
// so at once.
std::optional<std::string_view> find_token(std::string_view text) {
  static const std::vector<uint8_t> kBeginsPrefix = [] {
    std::vector<uint8_t> begins(1 << 16);
    for (const TokenForm& form : kTokenForms) begins[pair_at(form.prefix, 0)] = 1;
    return begins;
  }();
  const uint8_t* begins = kBeginsPrefix.data();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t at = 0; at + 1 < text.size(); ++at) {
    if (!begins[bytes[at] << 8 | bytes[at + 1]] || !starts_word(text, at)) continue;
    for (const TokenForm& form : kTokenForms) {
      if (!text.substr(at).starts_with(form.prefix)) continue;
      const size_t body = run_of(text, at + form.prefix.size(), form.body, form.longest);
      if (body >= form.shortest && body <= form.longest) return form.kind;
    }
  }
  return std::nullopt;
}

// The length of a line break at `at`, also as a JSON string writes one, or 0.
size_t line_break_at(std::string_view text, size_t at) {
  for (const std::string_view line_break : {"\r\n", "\n", "\\r\\n", "\\n"}) {
    if (text.substr(at).starts_with(line_break)) return line_break.size();
  }
  return 0;
}

// "-----BEGIN … PRIVATE KEY-----" (or "… PRIVATE KEY BLOCK-----"), then perhaps a few header
// lines, then a line of the key itself. A block that only shows the form, with "…" for its body,
// holds no key.
bool holds_private_key_block(std::string_view text) {
  constexpr std::string_view kBegin = "-----BEGIN ";
  constexpr std::string_view kDashes = "-----";
  constexpr size_t kShortestBodyLine = 32;
  constexpr int kMostHeaderLines = 4;
  constexpr size_t kMostIndent = 64;
  for (size_t at = text.find(kBegin); at != std::string_view::npos;
       at = text.find(kBegin, at + 1)) {
    const size_t label = at + kBegin.size();
    const size_t label_end =
        label + run_of(text, label, [](char c) { return is_upper_or_digit(c) || c == ' '; }, 64);
    const std::string_view name = text.substr(label, label_end - label);
    if (!name.ends_with("PRIVATE KEY") && !name.ends_with("PRIVATE KEY BLOCK")) continue;
    if (!text.substr(label_end).starts_with(kDashes)) continue;

    size_t line = label_end + kDashes.size();
    for (int headers = 0; headers <= kMostHeaderLines; ++headers) {
      const size_t line_break = line_break_at(text, line);
      if (line_break == 0) break;
      line += line_break;
      // A block indented under a key of a YAML file, or in a program's text.
      line += run_of(text, line, [](char c) { return c == ' ' || c == '\t'; }, kMostIndent);
      if (run_of(text, line, is_base64, kShortestBodyLine) >= kShortestBodyLine) return true;
      // A header such as "Proc-Type: 4,ENCRYPTED", or the blank line after the headers.
      const size_t end = std::min(text.find_first_of("\r\n\\", line), text.size());
      const std::string_view header = text.substr(line, end - line);
      if (!header.empty() && !header.contains(':')) break;
      line = end;
    }
  }
  return false;
}

// A cloud's access key: an ID of a fixed form, and a secret key of fixed length within a kilobyte
// of it. A secret key has letters of both cases: that tells it from a hash written in hexadecimal.
// It may follow the "=" that assigns it, but it is no part of a longer run of Base64.
struct KeyPairForm {
  std::string_view id_prefix;
  bool (*id_body)(char);
  size_t id_shortest;
  size_t id_longest;
  bool (*secret_body)(char);
  size_t secret_length;
  std::string_view kind;
};

constexpr auto kKeyPairForms = std::to_array<KeyPairForm>({
    {"AKIA", is_upper_or_digit, 16, 16, is_base64, 40, "AWS 访问密钥对"},
    {"ASIA", is_upper_or_digit, 16, 16, is_base64, 40, "AWS 访问密钥对"},
    {"LTAI", is_alphanumeric, 12, 20, is_alphanumeric, 30, "阿里云 AccessKey"},
    {"AKID", is_alphanumeric, 32, 32, is_alphanumeric, 32, "腾讯云 API 密钥"},
});

bool holds_key_pair(std::string_view text, const KeyPairForm& form) {
  constexpr size_t kNearby = 1024;
  const size_t length = form.secret_length;
  const auto is_secret_at = [&](size_t at) {
    if (at > 0 && is_base64(text[at - 1])) return false;
    if (run_of(text, at, form.secret_body, length) != length) return false;
    if (at + length < text.size() && (text[at + length] == '=' || is_base64(text[at + length]))) {
      return false;
    }
    const std::string_view secret = text.substr(at, length);
    return std::ranges::any_of(secret, [](char c) { return c >= 'a' && c <= 'z'; }) &&
           std::ranges::any_of(secret, [](char c) { return c >= 'A' && c <= 'Z'; });
  };
  // What the nearby text of an earlier ID held has been searched already.
  size_t searched = 0;
  const std::string_view prefix = form.id_prefix;
  for (size_t at = text.find(prefix); at != std::string_view::npos;
       at = text.find(prefix, at + 1)) {
    const size_t body = run_of(text, at + prefix.size(), form.id_body, form.id_longest);
    const size_t end = at + prefix.size() + body;
    if ((at > 0 && is_alphanumeric(text[at - 1])) || body < form.id_shortest ||
        body > form.id_longest || (end < text.size() && is_alphanumeric(text[end]))) {
      continue;
    }
    const size_t from = std::max(searched, at > kNearby ? at - kNearby : 0);
    const size_t to = std::min(text.size(), end + kNearby);
    for (size_t candidate = from; candidate + length <= to; ++candidate) {
      if (is_secret_at(candidate)) return true;
    }
    searched = to > length ? to - length + 1 : 0;
  }
  return false;
}

std::optional<std::string_view> find_key_pair(std::string_view text) {
  for (const KeyPairForm& form : kKeyPairForms) {
    if (holds_key_pair(text, form)) return form.kind;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> find_key_material(std::string_view bytes) {
  if (holds_private_key_block(bytes)) return "PEM 私钥";
  if (const auto kind = find_key_pair(bytes)) return kind;
  return find_token(bytes);
}

}  // namespace orvana
