#include "remote_feishu/frames.h"

#include <gmock/gmock.h>

#include "base/encoding.h"

namespace orvana {
namespace {

using namespace std::string_literals;

PbFrame fragment(std::string id, uint64_t sum, uint64_t seq, std::string payload) {
  return {.headers = {{"message_id", std::move(id)},
                      {"sum", std::to_string(sum)},
                      {"seq", std::to_string(seq)}},
          .payload = std::move(payload)};
}

TEST(FeishuFramesTest, APingHoldsTheZerosThatThePlatformRequires) {
  EXPECT_EQ(hex_encode(build_feishu_ping_frame(7)), "08001000180720002a0c0a0474797065120470696e67");
}

TEST(FeishuFramesTest, SkipsWhatItDoesNotKnowAndRefusesWhatIsBroken) {
  const auto frame =
      decode_pbbp2_frame("\x50\x01\x5d...."s + "\x1a\x01x\x20\x01\x2a\x05\x18\x09\x0a\x01k");
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->service, 0);
  EXPECT_EQ(frame->method, PbFrame::kData);
  EXPECT_EQ(frame->header("k"), "");

  std::string endless_headers;
  for (int i = 0; i < 100'000; ++i) endless_headers += "\x2a\x00"s;
  for (const std::string& bytes :
       {"\x08\x80"s, "\x08" + std::string(11, '\x80'), "\x42\x05x"s, "\x42\xff\xff\xff\xff\x0f"s,
        "\x2a\x02\x0a\x05......"s, "\x53"s, "\x51..."s, endless_headers}) {
    EXPECT_FALSE(decode_pbbp2_frame(bytes)) << hex_encode(bytes.substr(0, 16));
  }
}

TEST(FeishuFragmentsTest, JoinsEachMessageInItsOwnOrder) {
  FeishuFragmentAssembler assembler;
  for (const PbFrame& frame :
       {fragment("a", 3, 2, "old"), fragment("b", 2, 0, "x"), fragment("a", 3, 2, "3"),
        fragment("a", 9, 7, "beyond"), fragment("a", 3, 0, "1")}) {
    EXPECT_EQ(assembler.push(frame), std::nullopt);
  }
  EXPECT_EQ(assembler.push(fragment("a", 3, 1, "2")), "123");
  EXPECT_EQ(assembler.push(fragment("b", 2, 1, "y")), "xy");
  EXPECT_EQ(assembler.push(fragment("b", 2, 1, "y")), std::nullopt);
}

TEST(FeishuFragmentsTest, HoldsOnlySoManySoMuchAndSoLong) {
  const auto completes = [](uint64_t sum, size_t size, Duration patience = std::chrono::hours(1)) {
    FeishuFragmentAssembler assembler(patience);
    std::optional<std::string> whole;
    for (uint64_t seq = 0; seq < sum; ++seq) {
      whole = assembler.push(fragment("a", sum, seq, std::string(size, 'x')));
    }
    return whole.has_value();
  };
  EXPECT_TRUE(completes(1024, 1));
  EXPECT_FALSE(completes(1025, 1));
  EXPECT_TRUE(completes(15, 1 << 20));
  EXPECT_FALSE(completes(17, 1 << 20));
  EXPECT_FALSE(completes(2, 1, Duration::zero()));
}

}  // namespace
}  // namespace orvana
