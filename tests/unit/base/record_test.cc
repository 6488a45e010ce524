#include "base/record.h"

#include <array>

#include "support/results.h"

namespace orvana {
namespace {

enum class Mode { kOn, kOff };
enum class Colour { kRed, kGreen, kBlue };

constexpr auto enum_names(Mode) {
  return std::array<std::string_view, 2>{"on", "off"};
}
constexpr auto enum_names(Colour) {
  return std::array<std::string_view, 3>{"red", "green", "blue"};
}

}  // namespace

template <>
inline constexpr bool kReadsObjectForm<Colour> = true;

namespace {

struct Item {
  std::string name;
  std::optional<Mode> mode;

  static constexpr RecordRules kRules = {.name = "Item"};
  static void fields(auto& self, auto&& field) {
    field("name", self.name);
    field("mode", self.mode);
  }
};

struct Box {
  uint32_t size = 7;
  std::vector<Item> items;
  std::optional<Json> extra;

  static constexpr RecordRules kRules = {.default_missing_keys = true, .refuse_unknown_keys = true};
  static void fields(auto& self, auto&& field) {
    field("size", self.size);
    field("items", self.items);
    field("extra", self.extra, Absent::kOmitted);
  }
};

// What was read, written out again; or why it was refused.
template <typename T>
std::string reread(std::string_view text) {
  const auto value = from_json_text<T>(text);
  return value ? to_json_text(*value) : value.error();
}

struct Case {
  std::string (*reread)(std::string_view);
  const char* text;
  const char* outcome;
};

void check(std::initializer_list<Case> cases) {
  for (const Case& row : cases) EXPECT_EQ(row.reread(row.text), row.outcome) << row.text;
}

TEST(RecordTest, NothingIsCoerced) {
  check({
      {reread<bool>, "null", "invalid type: null, expected a boolean"},
      {reread<bool>, R"("tr\"ue")", R"(invalid type: string "tr\"ue", expected a boolean)"},
      {reread<std::string>, "true", "invalid type: boolean `true`, expected a string"},
      {reread<std::string>, "5", "invalid type: integer `5`, expected a string"},
      {reread<std::string>, "[]", "invalid type: sequence, expected a string"},
      {reread<std::vector<bool>>, "{}", "invalid type: map, expected a sequence"},
      {reread<uint32_t>, "4294967295", "4294967295"},
      {reread<uint32_t>, "4294967296", "invalid value: integer `4294967296`, expected u32"},
      {reread<uint32_t>, "-1", "invalid value: integer `-1`, expected u32"},
      {reread<uint32_t>, "1.0", "invalid type: floating point `1.0`, expected u32"},
      {reread<uint32_t>, "1e2", "invalid type: floating point `100.0`, expected u32"},
      {reread<uint64_t>, "18446744073709551615", "18446744073709551615"},
  });
  EXPECT_FALSE(from_json_text<uint64_t>("18446744073709551616"));
}

TEST(RecordTest, EnumerationsAreSpelledExactly) {
  check({
      {reread<Mode>, R"("off")", R"("off")"},
      {reread<Mode>, R"("On")", "unknown variant `On`, expected `on` or `off`"},
      {reread<Mode>, R"({"on": null})", "invalid type: map, expected a string"},
      {reread<Colour>, R"({"blue": null})", R"("blue")"},
      {reread<Colour>, R"({"x": null})",
       "unknown variant `x`, expected one of `red`, `green`, `blue`"},
      {reread<Colour>, R"({"red": 1})", "invalid type: integer `1`, expected unit"},
      {reread<Colour>, "{}", "invalid value: map, expected map with a single key"},
      {reread<Colour>, "0", "invalid type: integer `0`, expected string or map"},
  });
}

TEST(RecordTest, KeysFollowTheRecordsRules) {
  check({
      {reread<Item>, R"({"x": 1, "x": [], "name": " "})", R"({"name":" ","mode":null})"},
      {reread<Item>, R"({"mode": null})", "missing field `name`"},
      {reread<Item>, R"({"name": "a", "n\u0061me": "a"})", "duplicate field `name`"},
      {reread<Item>, R"(["a"])", "invalid type: sequence, expected struct Item"},
      {reread<Box>, "{}", R"({"size":7,"items":[]})"},
      {reread<Box>, R"({"size": null})", "invalid type: null, expected u32"},
      {reread<Box>, R"({"items": [{"name": "a"}, {}]})", "missing field `name`"},
      {reread<Box>, R"({"x": 1})", "unknown field `x`, expected one of `size`, `items`, `extra`"},
  });
}

TEST(RecordTest, ARefusalQuotesOnlyTheStartOfWhatWasSent) {
  // Words, as a run of key characters would be cut before it.
  const auto words = [](size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += "字";
    return text;
  };
  const std::string sent = words(300);
  const std::string start = words(200) + "…";
  EXPECT_EQ(reread<bool>('"' + sent + '"'),
            "invalid type: string \"" + words(199) + "…, expected a boolean");
  EXPECT_EQ(reread<Mode>('"' + sent + '"'),
            "unknown variant `" + start + "`, expected `on` or `off`");
  EXPECT_EQ(reread<Box>("{\"" + sent + "\": 1}"),
            "unknown field `" + start + "`, expected one of `size`, `items`, `extra`");
}

TEST(RecordTest, FieldsAreLookedForOnlyInMaps) {
  for (const char* text : {"null", R"("x")", "5", "[]"}) {
    const OrderedJson value = must(parse_ordered_json(text));
    EXPECT_EQ(message_of(record_detail::find_field(value, "name")),
              message_of(from_json_text<std::map<std::string, bool>>(text)))
        << text;
  }
}

TEST(RecordTest, PrettyFormIndentsAllButEmptyContainers) {
  const auto box = must(from_json_text<Box>(
      R"({"extra": {"z": [[], {}, -1.5], "a": []}, "items": [{"mode": "on", "name": "中"}]})"));
  EXPECT_EQ(to_json_text(box, JsonStyle::kPretty), R"({
  "size": 7,
  "items": [
    {
      "name": "中",
      "mode": "on"
    }
  ],
  "extra": {
    "a": [],
    "z": [
      [],
      {},
      -1.5
    ]
  }
})");
}

TEST(RecordTest, AnyBytesAreWrittenAsValidJson) {
  const std::vector<std::string> texts = {"\"", "\\", "\n\x01", "中\xFF"};
  EXPECT_EQ(to_json_text(texts), R"(["\"","\\","\n\u0001","中�"])");
}

}  // namespace
}  // namespace orvana
