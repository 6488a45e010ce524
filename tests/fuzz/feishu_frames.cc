// Frames of Feishu's long connection, as the platform's WebSocket brings them, and the event that
// their joined payload holds. The input is a list of frames.

#include "fuzz.h"
#include "remote_feishu/events.h"
#include "remote_feishu/frames.h"

namespace orvana {
namespace {

auto fields_of(const PbFrame& frame) {
  return std::tie(frame.seq_id, frame.log_id, frame.service, frame.method, frame.headers,
                  frame.payload_encoding, frame.payload_type, frame.payload, frame.log_id_new);
}

// The acknowledgement quotes the frame, so what was read must be written as it was read.
void expect_written_as_read(const PbFrame& frame) {
  const auto again = decode_pbbp2_frame(encode_pbbp2_frame(frame));
  expect(again.has_value(), "a written frame can be read");
  expect(fields_of(*again) == fields_of(frame), "a frame reads back as it was written");
  expect(decode_pbbp2_frame(build_feishu_ack_frame(frame)).has_value(),
         "an acknowledgement can be read");
}

}  // namespace
}  // namespace orvana

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvana;
  FeishuFragmentAssembler assembler;
  for (const std::string_view bytes : pieces_of(text_of(data, size))) {
    const auto frame = decode_pbbp2_frame(bytes);
    if (!frame) continue;
    expect_written_as_read(*frame);
    if (frame->method != PbFrame::kData) continue;
    if (const auto payload = assembler.push(*frame)) parse_feishu_event_payload(*payload);
  }
  return 0;
}
