#include "base/secret_filter.h"

#include <gtest/gtest.h>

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
      {"authorization: bearer\t0123456789", "authorization: bearer\tsk-...6789"},
      {"Bearer authentication, Bearer tok3n", "Bearer authentication, Bearer tok3n"},
      {"BEARER xyz123456", "BEARER sk-...3456"},
      {"Bearers and Bearer", "Bearers and Bearer"},
      {"bot\"quoted\\9", "sk-...ed\\9"},
  };
  for (const auto& test : cases) EXPECT_EQ(secrets.mask(test.text), test.masked) << test.text;
  EXPECT_EQ(secrets.mask_json(R"({"a":"bot\"quoted\\9","b":"Bearer x.y-z_0123"})"),
            R"({"a":"sk-...ed\\9","b":"Bearer sk-...0123"})");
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
