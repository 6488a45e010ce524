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
      {"authorization: bearer\ttok", "authorization: bearer\tsk-..."},
      {"BEARER xyz123456", "BEARER sk-...3456"},
      {"Bearers and Bearer", "Bearers and Bearer"},
      {"bot\"quoted\\9", "sk-...ed\\9"},
  };
  for (const auto& test : cases) EXPECT_EQ(secrets.mask(test.text), test.masked) << test.text;
  EXPECT_EQ(secrets.mask_json(R"({"a":"bot\"quoted\\9","b":"Bearer x.y"})"),
            R"({"a":"sk-...ed\\9","b":"Bearer sk-..."})");
}

}  // namespace
}  // namespace orvana
