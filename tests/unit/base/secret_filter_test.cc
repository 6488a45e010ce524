#include "base/secret_filter.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace orvana {
namespace {

TEST(SecretFilterTest, MasksEveryHeldSecretAndEveryBearerTokenWherever) {
  SecretFilter secrets("sk-");
  for (const char* secret :
       {" relay-key-0123456789 ", "relay-key-0123", "short", "bot\"quoted\\9"}) {
    secrets.hold(secret);
  }
  const struct {
    std::string text, masked;
  } cases[] = {
      {"401: bad key relay-key-0123456789.", "401: bad key sk-...6789."},
      // The longer secret is masked whole, not as the shorter one that begins it.
      {"relay-key-0123456789relay-key-0123", "sk-...6789sk-...0123"},
      {"short is no secret", "short is no secret"},
      {"Authorization: Bearer abc.DEF-ghi_jkl~+/= next", "Authorization: Bearer sk-...~+/= next"},
      {"authorization: bearer\t9876543210", "authorization: bearer\tsk-...3210"},
      {"Bearer authentication, Bearer tok3n", "Bearer authentication, Bearer tok3n"},
      {"BEARER xyz123456", "BEARER sk-...3456"},
      {"Bearers and Bearer", "Bearers and Bearer"},
      {"bot\"quoted\\9", "sk-...ed\\9"},
  };
  for (const auto& test : cases) EXPECT_EQ(secrets.mask(test.text), test.masked) << test.text;
  EXPECT_EQ(secrets.mask_json(R"({"a":"bot\"quoted\\9","b":"Bearer x.y-z_0123"})"),
            R"({"a":"sk-...ed\\9","b":"Bearer sk-...0123"})");
  // A copy of a settings file keeps a secret as JSON writes it.
  for (const std::string_view file : {R"(bot"quoted\9)", R"({"secret":"bot\"quoted\\9"})"})
    EXPECT_TRUE(secrets.contains_held_secret(file)) << file;
}

TEST(SecretFilterTest, ASecretThatLengthensOneHeldBeforeIsHeldToo) {
  SecretFilter secrets("sk-");
  secrets.hold("relay-key-0123");
  secrets.hold("relay-key-0123-and-its-tail-4567");
  EXPECT_EQ(secrets.mask("key relay-key-0123-and-its-tail-4567."), "key sk-...4567.");
  EXPECT_TRUE(secrets.contains_held_secret("a relay-key-0123-and-its-tail-4567 b"));
  // A piece is masked, but only a whole secret is found.
  EXPECT_FALSE(secrets.contains_held_secret("a relay-key-012 b"));
}

TEST(SecretFilterTest, MasksEveryPieceOfAHeldSecretOfEightBytesOrMore) {
  SecretFilter secrets("sk-");
  for (const char* secret : {"sk-standin-0123456789", "密钥-令牌-abcdef", R"(quo"te\back-0123)"}) {
    secrets.hold(secret);
  }
  const struct {
    std::string text, masked;
  } cases[] = {
      {"bad key sk-standin-012", "bad key sk-..."},
      {"bad key sk-stan.", "bad key sk-stan."},
      {"(tandin-01234)", "(sk-...)"},
      {"key=sk-standin-0123456789xyz", "key=sk-...6789xyz"},
      {"sk-standin-0123456789 and 23456789", "sk-...6789 and sk-..."},
      // Pieces of two secrets side by side.
      {"in-01234令牌-abc", "sk-...sk-..."},
      // The bytes of a character are masked whole, even where only its last ones match.
      {"钥-令牌-ab!", "sk-...!"},
      {"\u84A5-令牌-ab", "sk-..."},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(secrets.mask(test.text), test.masked) << test.text;
    EXPECT_EQ(secrets.mask_json(test.text), test.masked) << test.text;
  }
  // In JSON, by the secret's escaped spelling, and never splitting an escape.
  const struct {
    std::string_view json, masked;
  } json_cases[] = {
      {R"({"said":"quo\"te\\back-0123"})", R"({"said":"sk-...0123"})"},
      {R"({"said":"bad \"te\\back-01\" again"})", R"({"said":"bad sk-...\" again"})"},
      {R"(["quo\"te\"x"])", R"(["sk-...x"])"},
  };
  for (const auto& test : json_cases) {
    EXPECT_EQ(secrets.mask_json(test.json), test.masked) << test.json;
  }
}

TEST(SecretFilterTest, AHugeSecretIsMaskedWholeOrInPartAtTheCostOfTheText) {
  SecretFilter secrets("sk-");
  const std::string huge(48 << 20, 'k');
  for (int held = 0; held < 3; ++held) secrets.hold(huge);
  std::string varied(8 << 20, '\0');
  for (size_t at = 0; at < varied.size(); ++at) varied[at] = "0123456789abcdefghij"[at * 7 % 20];
  secrets.hold(varied);

  EXPECT_EQ(secrets.mask("a " + huge + " b"), "a sk-...kkkk b");
  EXPECT_EQ(secrets.mask("x" + huge.substr(0, 9) + "y"), "xsk-...y");
  EXPECT_EQ(secrets.mask_json(R"({"key":")" + huge + R"("})"), R"({"key":"sk-...kkkk"})");
  EXPECT_EQ(secrets.mask(varied.substr(1000, 20) + "!"), "sk-...!");
  // Text that holds no piece passes as it is, however long.
  const std::string text(8 << 20, 'z');
  EXPECT_EQ(secrets.mask(text), text);
}

TEST(SecretFilterTest, ACutBeforeTheFilterLeavesNoPieceOfAToken) {
  const struct {
    std::string_view text;
    size_t count;
    std::string_view kept;
  } cases[] = {
      {"curl -H 'Authorization: sk-relay-0123' x", 30, "curl -H 'Authorization: "},
      {"curl -H 'Authorization: sk-relay-0123' x", 37, "curl -H 'Authorization: sk-relay-0123"},
      {"密钥 sk-relay-0123", 5, "密钥 "},
      {"short", 9, "short"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(cut_between_tokens(test.text, test.count), test.kept) << test.text;
  }
  // In bytes, which never split a character.
  const struct {
    std::string_view text;
    size_t bytes;
    size_t end;
  } byte_cases[] = {
      {"密钥 sk-relay-0123", 4, 3},    {"密钥 sk-relay-0123", 10, 7},
      {"key=sk-relay-0123 x", 18, 18}, {"key=sk-relay-0123 x", 17, 17},
      {"key=sk-relay-0123 x", 16, 0},  {"ab", 2, 2},
  };
  for (const auto& test : byte_cases) {
    EXPECT_EQ(cut_point(test.text, test.bytes), test.end) << test.text << " " << test.bytes;
  }
  // Past the longest token, a run such as a line of Base64 is cut where the limit falls.
  const std::string base64 = "data: " + std::string(kLongestToken + 2, 'A') + " end";
  EXPECT_EQ(cut_point(base64, 100), 100);
  EXPECT_EQ(cut_point(base64.substr(0, 101), 100), 6);
  const std::string argument = "x " + std::string(190, 'y') + " sk-relay-0123456789 z";
  EXPECT_EQ(quoted_excerpt(argument), "x " + std::string(190, 'y') + " …");
}

TEST(SecretFilterTest, APieceOfAStreamIsFinishedBeforeTheTokenThatMayGoOn) {
  const struct {
    std::string_view text;
    std::string_view finished;
  } cases[] = {
      {"the key is sk-relay-01", "the key is "},
      {"the key is sk-relay-0123, ", "the key is sk-relay-0123, "},
      {"Authorization: Bearer ", "Authorization: "},
      {"Authorization: bearer\tabc.def", "Authorization: "},
      {"sk-relay", ""},
      {"密钥：", "密钥："},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(test.text.substr(0, end_of_finished_tokens(test.text)), test.finished) << test.text;
  }
}

}  // namespace
}  // namespace orvana
