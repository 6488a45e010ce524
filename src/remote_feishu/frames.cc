/*
 * Translates between `PbFrame` and its bytes, builds the acknowledgement and the ping, and joins
 * payloads that were split over frames. Decoding matches field number and wire type together, so a
 * known number with another type is skipped like an unknown field. Malformed input surfaces as a
 * protozero exception, which `decode_pbbp2_frame` turns into nothing. The assembler keeps
 * unfinished payloads by message id from one `push` to the next.
 */
#include "remote_feishu/frames.h"

#include <protozero/pbf_reader.hpp>
#include <protozero/pbf_writer.hpp>

#include "base/text.h"

namespace orvana {
namespace {

using protozero::pbf_reader;
using protozero::pbf_writer;

// The numbers count up from 1, so the order of the names is the wire format: `kPayload` is 8 and
// `kLogIdNew` is 9. Moving or inserting a name would change both reading and writing.
enum Field : uint32_t {
  kSeqId = 1,
  kLogId,
  kService,
  kMethod,
  kHeaders,
  kEncoding,
  kType,
  kPayload,
  kLogIdNew
};
enum HeaderField : uint32_t { kKey = 1, kValue };

constexpr size_t kMaxHeaders = 256;
constexpr uint64_t kMaxFragments = 1024;
constexpr size_t kMaxPartials = 1024;
// 16 MiB for all the unfinished messages of one assembler together.
constexpr size_t kMaxBufferedBytes = 16 << 20;
constexpr size_t kFragmentAllowance = 128;

constexpr uint32_t number(uint32_t field) {
  return protozero::tag_and_type(field, protozero::pbf_wire_type::varint);
}

constexpr uint32_t bytes_of(uint32_t field) {
  return protozero::tag_and_type(field, protozero::pbf_wire_type::length_delimited);
}

// Protozero does not check that a string is UTF-8, so it is made valid here. The payload is read
// as raw bytes instead.
std::string read_text(pbf_reader& reader) {
  return to_valid_utf8(reader.get_string());
}

std::pair<std::string, std::string> read_header(pbf_reader reader) {
  std::pair<std::string, std::string> header;
  while (reader.next()) {
    if (reader.tag_and_type() == bytes_of(kKey)) {
      header.first = read_text(reader);
    } else if (reader.tag_and_type() == bytes_of(kValue)) {
      header.second = read_text(reader);
    } else {
      reader.skip();
    }
  }
  return header;
}

void read_field(pbf_reader& reader, PbFrame& frame) {
  switch (reader.tag_and_type()) {
    case number(kSeqId):
      frame.seq_id = reader.get_uint64();
      break;
    case number(kLogId):
      frame.log_id = reader.get_uint64();
      break;
    case number(kService):
      frame.service = reader.get_int32();
      break;
    case number(kMethod):
      frame.method = reader.get_int32();
      break;
    case bytes_of(kHeaders):
      frame.headers.push_back(read_header(reader.get_message()));
      break;
    case bytes_of(kEncoding):
      frame.payload_encoding = read_text(reader);
      break;
    case bytes_of(kType):
      frame.payload_type = read_text(reader);
      break;
    case bytes_of(kPayload):
      frame.payload = reader.get_bytes();
      break;
    case bytes_of(kLogIdNew):
      frame.log_id_new = read_text(reader);
      break;
    default:
      // `next` reads no more than the tag; each value must be read or skipped before it is called
      // again.
      reader.skip();
  }
}

}  // namespace

std::optional<std::string_view> PbFrame::header(std::string_view key) const {
  for (const auto& [name, value] : headers) {
    if (name == key) return value;
  }
  return std::nullopt;
}

std::optional<PbFrame> decode_pbbp2_frame(std::string_view bytes) {
  PbFrame frame;
  try {
    for (pbf_reader reader(bytes.data(), bytes.size()); reader.next();) {
      // The headers are counted after each field, so decoding stops at the 257th and not after the
      // whole input has been unpacked.
      read_field(reader, frame);
      // Two bytes make a header, which takes many times that in memory.
      if (frame.headers.size() > kMaxHeaders) return std::nullopt;
    }
  } catch (const protozero::exception&) {
    return std::nullopt;
  }
  return frame;
}

std::string encode_pbbp2_frame(const PbFrame& frame) {
  std::string bytes;
  pbf_writer writer(bytes);
  writer.add_uint64(kSeqId, frame.seq_id);
  writer.add_uint64(kLogId, frame.log_id);
  writer.add_int32(kService, frame.service);
  writer.add_int32(kMethod, frame.method);
  for (const auto& [key, value] : frame.headers) {
    // The nested writer settles the header's length when it is destroyed at the end of each turn.
    // The outer writer must not be used before that.
    pbf_writer entry(writer, kHeaders);
    entry.add_string(kKey, key);
    entry.add_string(kValue, value);
  }
  const auto add_unless_empty = [&](Field field, const std::string& value) {
    if (!value.empty()) writer.add_bytes(field, value);
  };
  add_unless_empty(kEncoding, frame.payload_encoding);
  add_unless_empty(kType, frame.payload_type);
  add_unless_empty(kPayload, frame.payload);
  add_unless_empty(kLogIdNew, frame.log_id_new);
  return bytes;
}

// Works on its own copy: ids, service, method and headers go back as they came, with one header
// added and the payload replaced.
std::string build_feishu_ack_frame(PbFrame received) {
  received.headers.emplace_back("biz_rt", "1");
  received.payload = R"({"code":200})";
  return encode_pbbp2_frame(received);
}

std::string build_feishu_ping_frame(int32_t service) {
  return encode_pbbp2_frame({.service = service, .headers = {{"type", "ping"}}});
}

std::optional<std::string> FeishuFragmentAssembler::push(const PbFrame& frame) {
  // A missing or unreadable `sum` counts as 1, so the frame is taken as whole and nothing is
  // stored.
  const uint64_t count = parse_unsigned(frame.header("sum").value_or("")).value_or(1);
  const uint64_t index = parse_unsigned(frame.header("seq").value_or("")).value_or(0);
  if (count <= 1) return frame.payload;

  const auto now = std::chrono::steady_clock::now();
  // Done before room is measured, so that what has expired does not count against the limits.
  std::erase_if(partials_, [&](const auto& entry) { return entry.second.expiry <= now; });
  const std::string key(frame.header("message_id").value_or("default"));
  const size_t cost = key.size() + frame.payload.size() + kFragmentAllowance;
  size_t buffered = cost;
  for (const auto& [_, partial] : partials_) buffered += partial.bytes;
  // With 1024 messages unfinished, a fragment of one of them is still taken, as it adds no entry.
  const bool has_room =
      buffered <= kMaxBufferedBytes && (partials_.size() < kMaxPartials || partials_.contains(key));
  if (count > kMaxFragments || !has_room) return std::nullopt;

  // An existing entry stays as it is: the first fragment sets the count and the deadline, and
  // later ones do not extend it.
  Partial& partial = partials_.try_emplace(key, Partial{count, now + patience_}).first->second;
  // Charged even if the index is repeated or out of range, so `bytes` may exceed what is held but
  // is never less than it.
  partial.bytes += cost;
  if (index < partial.count) partial.fragments[index] = frame.payload;
  // Stored indices are distinct and below the count, so reaching the count means that none is
  // missing. Fragments 2, 0 and 1 of 3 finish with the last, and the map joins them as 0, 1, 2.
  if (partial.fragments.size() < partial.count) return std::nullopt;
  std::string payload;
  for (const auto& [_, fragment] : partial.fragments) payload += fragment;
  partials_.erase(key);
  return payload;
}

}  // namespace orvana
