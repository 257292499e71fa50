/*
 * Converts a HELLO to bytes and back, with the field order spelled out in both directions so that
 * they must change together, and turns a disconnect's number into a code and then text.
 */
#include "core/network/udp/link.hpp"

#include <algorithm>

namespace mechanics_core::network::udp {

namespace {

void put_u64(std::vector<uint8_t>& out, uint64_t value) {
  // Lowest byte first whatever the host's order: 0x0102 goes out as 02 01 and six zeros.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t get_u64(std::span<const uint8_t> bytes) {
  uint64_t value = 0;
  // Goes from the last byte down, undoing put_u64; the span must hold at least 8 bytes.
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[static_cast<std::size_t>(i)];
  return value;
}

}  // namespace

std::vector<uint8_t> encode_hello(const Hello& hello) {
  std::vector<uint8_t> out;
  out.reserve(kHelloSize);
  out.push_back(kHelloTag);
  put_u64(out, hello.fingerprint);
  put_u64(out, hello.client_id);
  out.insert(out.end(), hello.user_data.begin(), hello.user_data.end());
  return out;
}

std::optional<Hello> decode_hello(std::span<const uint8_t> bytes) {
  // The size test comes first, so an empty message never reaches bytes[0] and the offsets below
  // stay in range.
  if (bytes.size() != kHelloSize || bytes[0] != kHelloTag) return std::nullopt;
  Hello hello;
  hello.fingerprint = get_u64(bytes.subspan(1, 8));
  hello.client_id = get_u64(bytes.subspan(9, 8));
  // User data starts after the tag and two u64s: 1 + 8 + 8 = 17.
  std::copy_n(bytes.begin() + 17, kUserDataSize, hello.user_data.begin());
  return hello;
}

CloseCode close_code_of(uint32_t data) {
  // ServerFull must stay the highest code: 9 passes, 10 reads as TimedOut.
  if (data > static_cast<uint32_t>(CloseCode::ServerFull)) return CloseCode::TimedOut;
  return static_cast<CloseCode>(data);
}

std::string_view close_text(CloseCode code) {
  switch (code) {
    case CloseCode::TimedOut: return "transport error: the connection timed out";
    case CloseCode::ClosedByClient: return "connection terminated by the client";
    case CloseCode::ClosedByServer: return "connection terminated by the server";
    case CloseCode::BadHello: return "refused: the first message was not a valid HELLO";
    case CloseCode::WrongProtocol: return "refused: the client speaks another protocol version";
    case CloseCode::InvalidClientId: return "refused: client id 0 is not a valid id";
    case CloseCode::ClientIdInUse: return "refused: a client with this id is already connected";
    case CloseCode::NoHello: return "refused: no HELLO arrived in time";
    case CloseCode::TooManyBadMessages: return "transport error: too many malformed messages";
    case CloseCode::ServerFull: return "refused: server full";
  }
  // Reached only by a value matching no enumerator, which close_code_of never returns.
  return "transport error: the connection timed out";
}

}  // namespace mechanics_core::network::udp
