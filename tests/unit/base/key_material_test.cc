#include "base/key_material.h"

#include <string>

#include <gtest/gtest.h>

namespace orvana {
namespace {

// `length` characters of a mixed alphabet, so that no real key stands in the test's source.
std::string body(size_t length, std::string_view alphabet = "aB3x9Qz7") {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += alphabet[i % alphabet.size()];
  return text;
}

const std::string kAwsId = "AKIA" + body(16, "ABCDEFGHIJ234567");
const std::string kAwsSecret = body(20, "wJalrXUtnF") + "/" + body(19, "EMIK7MDENGbPxRfiCY");

std::string pem(std::string_view label, std::string_view between = "\n") {
  return "-----BEGIN " + std::string(label) + "-----" + std::string(between) + body(64) +
         "\n-----END " + std::string(label) + "-----\n";
}

TEST(KeyMaterialTest, FindsKeysByTheirFixedFormsAndNotTheirLookAlikes) {
  const struct {
    std::string text;
    std::optional<std::string_view> kind;
  } cases[] = {
      {pem("OPENSSH PRIVATE KEY"), "PEM 私钥"},
      {pem("RSA PRIVATE KEY", "\r\nProc-Type: 4,ENCRYPTED\r\nDEK-Info: AES-128-CBC,00\r\n\r\n"),
       "PEM 私钥"},
      {pem("PGP PRIVATE KEY BLOCK", "\nVersion: 1\n\n"), "PEM 私钥"},
      // A service account's key, inside a JSON string.
      {R"({"private_key": ")" + pem("PRIVATE KEY", "\\n") + R"("})", "PEM 私钥"},
      // Indented under a key of a YAML or TOML file, or in a program's text.
      {"tls:\n  key: |\n    " + pem("EC PRIVATE KEY", "\n    "), "PEM 私钥"},
      {"\t" + pem("ENCRYPTED PRIVATE KEY", "\r\n\t"), "PEM 私钥"},
      {"-----BEGIN PRIVATE KEY-----\n...\n-----END PRIVATE KEY-----", std::nullopt},
      {R"(if (line == "-----BEGIN PRIVATE KEY-----") {)", std::nullopt},
      {pem("PUBLIC KEY"), std::nullopt},
      {pem("CERTIFICATE"), std::nullopt},

      {"[default]\naws_access_key_id = " + kAwsId + "\naws_secret_access_key = " + kAwsSecret,
       "AWS 访问密钥对"},
      {R"({"AccessKeyId": ")" + kAwsId + R"(", "SecretAccessKey": ")" + kAwsSecret + "\"}",
       "AWS 访问密钥对"},
      // As a shell or an env file assigns them.
      {"AWS_ACCESS_KEY_ID=" + kAwsId + "\nAWS_SECRET_ACCESS_KEY=" + kAwsSecret, "AWS 访问密钥对"},
      {"aws_access_key_id = " + kAwsId, std::nullopt},
      {"aws_secret_access_key = " + kAwsSecret, std::nullopt},
      // A commit's hash is 40 characters too.
      {kAwsId + " at da39a3ee5e6b4b0d3255bfef95601890afd80709", std::nullopt},
      {"X" + kAwsId + " " + kAwsSecret, std::nullopt},
      {kAwsId + " " + kAwsSecret + "xy", std::nullopt},
      {kAwsId + std::string(2000, ' ') + kAwsSecret, std::nullopt},

      {"AccessKeyId: LTAI" + body(20, "5tABc9") + "\nAccessKeySecret: " + body(30),
       "阿里云 AccessKey"},
      {"SecretId=AKID" + body(32, "z8KrB5") + "\nSecretKey=" + body(32), "腾讯云 API 密钥"},
      {"AccessKeyId: LTAI" + body(20, "5tABc9") + "\nmd5: " + body(30, "0a9f3c"), std::nullopt},
      {"LTAI" + body(20, "5tABc9") + " " + body(31), std::nullopt},

      {"token=ghp_" + body(36), "GitHub 令牌"},
      {"github_pat_" + body(82, "aB3_x9"), "GitHub 令牌"},
      {"ghp_" + body(35), std::nullopt},
      {"ghp_" + body(37), std::nullopt},
      {"xghp_" + body(36), std::nullopt},
      {"glpat-" + body(20, "aB-3_x"), "GitLab 令牌"},
      {"xoxb-123456789012-" + body(24), "Slack 令牌"},
      {"xoxb-short", std::nullopt},
      {"sk_live_" + body(24), "Stripe 密钥"},
      {"sk_test_" + body(24), std::nullopt},
      {"key: AIza" + body(35, "aB3_x-9"), "Google API 密钥"},
      {"//registry/:_authToken=npm_" + body(36), "npm 令牌"},
      {"pypi-AgEIcHlwaS5vcmc" + body(60), "PyPI 令牌"},
      {"hf_" + body(34, "abXYqr"), "Hugging Face 令牌"},
      {"sk-ant-api03-" + body(95), "Anthropic API 密钥"},
      {"sk-proj-" + body(48), "OpenAI API 密钥"},
      {"SG." + body(22) + "." + body(43), "SendGrid API 密钥"},
      {"sk-" + body(48), std::nullopt},
      {"a long random word " + body(200) + " is no key", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& test : cases) EXPECT_EQ(find_key_material(test.text), test.kind) << test.text;
}

}  // namespace
}  // namespace orvana
