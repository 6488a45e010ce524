/*
 * Checks the text helpers with tables of inputs and expected results, from trimming and cutting to
 * repairing UTF-8 and reading numbers. The tests share no state, so each can change alone. Raw
 * bytes stand beside readable text in the tables because trimming, cutting and counting have to go
 * by whole characters, even where the bytes are damaged.
 */
#include "base/text.h"

#include "support/results.h"

namespace orvana {
namespace {

using testing::ElementsAre;

TEST(TextTest, TrimTakesUnicodeWhiteSpaceAndNothingElse) {
  // The last row has stray pieces of white space characters: U+00A0 is C2 A0 and U+3000 is E3 80
  // 80. Halves of them are not white space, so only the plain spaces at the ends go.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {" \t\r\n\v\f\u0085\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000", ""},
      {"\u3000中 文\u00A0\n", "中 文"},
      {"\uFEFFa\u200B", "\uFEFFa\u200B"},
      // Their last bytes are those of U+0085 and U+00A0.
      {"Å", "Å"},
      {"加 ", "加"},
      {" \xA0 a \xE3\x80 ", "\xA0 a \xE3\x80"},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim(text), trimmed);
  EXPECT_EQ(trimmed_or_none(" a "), "a");
  EXPECT_EQ(trimmed_or_none("\u3000"), std::nullopt);
  EXPECT_EQ(trim_trailing("/a//", '/'), "/a");
  EXPECT_EQ(trim_trailing("//", '/'), "");
}

TEST(TextTest, CutsFallBetweenCharacters) {
  const std::string_view text = "aé中😀";
  EXPECT_EQ(count_characters(text), 4);
  // The four characters take 1, 2, 3 and 4 bytes, so a count of 3 gives 6 bytes from the front but
  // 9 from the back. SIZE_MAX stands for a count beyond the end, which gives the whole text.
  const std::tuple<size_t, const char*, const char*> cases[] = {
      {0, "", ""}, {1, "a", "😀"}, {3, "aé中", "é中😀"}, {SIZE_MAX, "aé中😀", "aé中😀"}};
  for (const auto& [count, first, last] : cases) {
    EXPECT_EQ(first_characters(text, count), first);
    EXPECT_EQ(last_characters(text, count), last);
  }
}

TEST(TextTest, EachInvalidSequenceIsOneReplacementCharacter) {
  // The offset is that of the first invalid byte: 3 in the second row, after the three bytes of
  // "中". A character that breaks off is one sequence, so E4 B8 gives one mark, while F0 8F cannot
  // begin a character and each of its bytes gives its own.
  const std::tuple<const char*, std::optional<size_t>, const char*> cases[] = {
      {"\uD7FF\uFFFD\U0010FFFF", std::nullopt, "\uD7FF\uFFFD\U0010FFFF"},
      {"中\xE4\xB8", 3, "中�"},
      {"\xF0\x9F\x98z\x80", 0, "�z�"},
      {"\xC0\xAF", 0, "��"},
      {"\xE0\x80\xAF", 0, "���"},
      {"\xF0\x8F\xBF\xBF", 0, "����"},
      {"\xED\xA0\x80", 0, "���"},
      {"\xF4\x90\x80\x80", 0, "����"},
  };
  for (const auto& [bytes, offset, repaired] : cases) {
    EXPECT_EQ(find_invalid_utf8(bytes), offset);
    EXPECT_EQ(to_valid_utf8(bytes), repaired);
    EXPECT_EQ(count_characters(bytes), count_characters(repaired));
  }
}

TEST(TextTest, ControlCharactersAndCaseAreJudgedByCharacterNotByByte) {
  for (const char* text : {"a\n", "\x7F", "\u009F"}) EXPECT_TRUE(has_control_character(text));
  // The last byte of "一" is 80 and that of U+00A0 is A0, so a test of single bytes could take the
  // first for a control character.
  EXPECT_FALSE(has_control_character("一 \u00A0~"));
  EXPECT_EQ(to_ascii_lower("@AZ[É"), "@az[É");
  EXPECT_TRUE(equals_ignoring_ascii_case("Az中", "aZ中"));
  EXPECT_FALSE(equals_ignoring_ascii_case("É", "é"));
  EXPECT_FALSE(equals_ignoring_ascii_case("a", "ab"));
}

TEST(TextTest, SplitKeepsEmptyPieces) {
  EXPECT_THAT(split(".a..b.", '.'), ElementsAre("", "a", "", "b", ""));
  EXPECT_THAT(split("", '.'), ElementsAre(""));
}

// It reads what peers send, such as a body's declared length: a number is all of the text or none.
TEST(TextTest, UnsignedNumberIsTheWholeTextOrNothing) {
  const std::pair<const char*, std::optional<uint64_t>> cases[] = {
      {"0", 0},
      {"+12", 12},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"12abc", std::nullopt},
      {"12 ", std::nullopt},
      {" 12", std::nullopt},
      {"1.0", std::nullopt},
      {"-1", std::nullopt},
      {"++1", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(parse_unsigned(text), number) << text;
}

}  // namespace
}  // namespace orvana
