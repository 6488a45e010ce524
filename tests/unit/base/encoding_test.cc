#include "base/encoding.h"

#include "base/crypto.h"
#include "support/results.h"

namespace orvana {
namespace {

using namespace std::string_view_literals;

TEST(EncodingTest, Base64IsPaddedAndStrict) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xFB\xFF\xBF\0"sv, "+/+/AA=="}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64_encode(bytes), text);
    EXPECT_EQ(base64_decode(text), bytes);
  }
  for (const char* text :
       {"Zg", "Zh==", "Zm9=", "Z===", "====", "Zg==Zg==", "Zm9\n", "    Zm9v", "-_-_"}) {
    EXPECT_EQ(base64_decode(text), std::nullopt) << text;
  }
}

TEST(EncodingTest, PercentEscapes) {
  EXPECT_EQ(percent_encode("a/b c\n\x7F中", "/"), "a%2Fb c%0A%7F%E4%B8%AD");
  EXPECT_EQ(percent_decode("%e4%B8%aD+%zz%2541%00%4"), "中+%zz%41\0%4"sv);
  EXPECT_EQ(percent_decode("%41"), "A");
  EXPECT_EQ(form_encode("a b+c&d=%*-._~"), "a+b%2Bc%26d%3D%25*-._%7E");
}

TEST(DigestTest, HasOneSpelling) {
  const std::string empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  EXPECT_EQ(sha256_hex(""), empty);
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(normalize_sha256(" E3B0C" + empty.substr(5) + "\n"), empty);
  for (const auto& text :
       {empty.substr(1), empty + "0", "g" + empty.substr(1), "sha256:" + empty}) {
    EXPECT_EQ(normalize_sha256(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace orvana
