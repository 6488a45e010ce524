#include "base/json.h"

#include <optional>
#include <utility>
#include <vector>

#include "support/results.h"

namespace orvana {
namespace {

using namespace std::string_view_literals;

TEST(JsonTest, AnythingButOneStrictValueIsRefusedWithoutBeingQuoted) {
  for (const std::string_view text :
       {""sv, "{} secret"sv, "{}{}"sv, "{}\0"sv, "\uFEFF{}"sv, "{}\f"sv, "[1,]"sv, "/**/1"sv,
        "01"sv, "1e999"sv, "NaN"sv, "\"secret"sv, "\"secret\xFF\""sv, "\"\\ud800\""sv,
        "\"a\nb\""sv}) {
    const auto refusal = testing::MatchesRegex("invalid JSON at byte [0-9]+");
    EXPECT_THAT(message_of(parse_json(text)), refusal) << text;
    EXPECT_THAT(message_of(parse_ordered_json(text)), refusal) << text;
  }
  EXPECT_EQ(must(parse_json(" \t\"\\u0000\\ud83d\\ude00\"\r\n")), std::string("\0😀"sv));
}

TEST(JsonTest, LongStringsReadAsTheyStand) {
  const std::string plain(100'000, 'A');
  for (const auto& [inside, meant] : std::vector<std::pair<std::string, std::string>>{
           {plain, plain},
           {plain + "\\n", plain + "\n"},
           {plain + "é", plain + "é"},
           {"é" + plain, "é" + plain},
           {plain + R"(\"\\\/\b\f\n\r\t)", plain + "\"\\/\b\f\n\r\t"},
           {plain + R"(\u00e9\u4E2D\ud83d\ude00\u0000)", plain + "é中😀" + std::string(1, '\0')},
           {R"(\\\")" + plain + R"(\\\")", "\\\"" + plain + "\\\""},
           {plain + R"(\\)", plain + "\\"},
       }) {
    SCOPED_TRACE(inside.substr(inside.size() - 2));
    const std::string quoted = '"' + inside + '"';
    const OrderedJson value = must(parse_ordered_json("{" + quoted + ":[" + quoted + "]}"));
    const std::string text = must(parse_json(quoted)).get<std::string>();
    EXPECT_EQ(text, meant);
    EXPECT_EQ(value.begin().key(), text);
    EXPECT_EQ(value.front().front(), text);
  }
  // What the parser refuses in a short string, it refuses in a long one.
  for (const std::string_view bad : {"\\ud800"sv, "\\udc00\\ud800"sv, "\\ud83dx"sv, "\\u12g4"sv,
                                     "\\x"sv, "\n"sv, "\xFF"sv, "\xC0\xAF"sv}) {
    EXPECT_THAT(message_of(parse_json('"' + plain + std::string(bad) + '"')),
                testing::StartsWith("invalid JSON at byte"))
        << bad;
  }
  // Errors after one are placed in the whole text.
  EXPECT_EQ(message_of(parse_json('"' + plain + "\" x")), "invalid JSON at byte 100004");
  EXPECT_THAT(message_of(parse_json('"' + plain)), testing::StartsWith("invalid JSON at byte"));
  EXPECT_THAT(message_of(parse_json("[1\"" + plain + "\"]")),
              testing::StartsWith("invalid JSON at byte"));
}

TEST(JsonTest, APeekedMemberIsThePlainStringThatAParseWouldFind) {
  const std::string long_text(100'000, 'x');
  for (const auto& [text, type] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {R"({"type":"a.b","delta":"x"})", "a.b"},
           {R"( { "n" : -1.5e3 , "o" : {"type":"inner","a":[1,{"}":"]"}]} , "type" : "outer" } )",
            "outer"},
           {R"({"s":"\"type\":\"no\"\\","type":"yes"})", "yes"},
           {R"({"delta":")" + long_text + R"(\n","type":"late"})", "late"},
           {R"({"type":"a\nb"})", std::nullopt},
           {R"({"type":1})", std::nullopt},
           {R"({"other":"x"})", std::nullopt},
           {R"(["type","x"])", std::nullopt},
           {R"({"a":"unclosed,"type":"x"})", std::nullopt},
           {R"({"a" "b","type":"x"})", std::nullopt},
           {R"({"type":"first","delta":"x","type":"last"})", std::nullopt},
           {R"({"t\u0079pe":"escaped","type":"plain"})", std::nullopt},
           {R"({"type":"x","delta":"y"} {)", std::nullopt},
           {R"({"type":"x","delta":)", std::nullopt},
       }) {
    EXPECT_EQ(peek_string_member(text, "type"), type) << text;
    if (const auto parsed = parse_json(text); parsed && type) {
      EXPECT_EQ(string_member(*parsed, "type"), type) << text;
    }
  }
}

TEST(JsonTest, DepthIsLimited) {
  const auto nested = [](size_t depth) {
    return std::string(depth - 1, '[') + "{}" + std::string(depth - 1, ']');
  };
  EXPECT_EQ(must(parse_json(nested(128))).dump(), nested(128));
  EXPECT_EQ(message_of(parse_json(nested(129))), "JSON is nested deeper than 128 levels");
  EXPECT_FALSE(parse_ordered_json(nested(1'000'000)));
}

TEST(JsonTest, OnlyTheOrderedFormKeepsOrderAndRepeatedKeys) {
  const std::string text = R"({"b":1,"a":[{"c":null},-2,0.5],"b":3})";
  EXPECT_EQ(must(parse_json(text)).dump(), R"({"a":[{"c":null},-2,0.5],"b":3})");
  EXPECT_EQ(must(parse_ordered_json(text)).dump(), text);
}

TEST(JsonTest, MembersOfAnotherTypeAreAbsent) {
  Json value = must(parse_json(R"({"s": "1", "b": false, "f": 1.0, "n": -1, "o": {}, "a": []})"));
  value["u"] = 7;
  for (const std::string key : {"s", "b", "f", "n", "o", "a", "u", "missing"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(string_member(value, key).has_value(), key == "s");
    EXPECT_EQ(bool_member(value, key).has_value(), key == "b");
    EXPECT_EQ(unsigned_member(value, key).has_value(), key == "u");
    EXPECT_EQ(object_member(value, key) != nullptr, key == "o");
    EXPECT_EQ(array_member(value, key) != nullptr, key == "a");
  }
  EXPECT_EQ(find_member(Json::array({"s"}), "s"), nullptr);
}

}  // namespace
}  // namespace orvana
