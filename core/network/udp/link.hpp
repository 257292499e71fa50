#pragma once
// What both ends of the game's UDP link agree on below the game protocol: the HELLO that opens a
// connection, the WELCOME that accepts it, and the reason codes that travel with every
// disconnect. ENet carries the bytes; its own connect data is only 32 bits, so the client's id,
// the protocol fingerprint and the 256 bytes of user data travel in the HELLO, the first message
// the client sends on channel 0.
//
// HELLO (client channel 0, reliable): 0x01, fingerprint u64 LE, client id u64 LE, 256 bytes user
// data; 273 bytes in all. WELCOME (server channel 0, reliable): 0x01 alone.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mechanics_core::network::udp {

// The connection user data: 256 bytes, no header (the client's Steam ticket, zero-padded).
inline constexpr std::size_t kUserDataSize = 256;
using UserData = std::array<uint8_t, kUserDataSize>;

// The most clients one server serves at once. A HELLO beyond them is refused as "server full".
inline constexpr std::size_t kMaxClients = 30;
// The largest single message either end sends or accepts; ENet drops bigger ones before
// reassembling them, and the replication layer splits its larger messages.
inline constexpr std::size_t kLargestMessage = 64 * 1024;

// The protocol id both sides state; ENet's connect data carries it.
inline constexpr uint32_t kProtocolId = 0;

// First byte of the messages the link itself sends on channel 0.
inline constexpr uint8_t kHelloTag = 0x01;
inline constexpr uint8_t kWelcomeTag = 0x01;
inline constexpr std::size_t kHelloSize = 1 + 8 + 8 + kUserDataSize;

struct Hello {
  uint64_t fingerprint = 0;
  uint64_t client_id = 0;
  UserData user_data{};
};

std::vector<uint8_t> encode_hello(const Hello& hello);
// The HELLO in `bytes`, or nothing when it is not exactly one.
std::optional<Hello> decode_hello(std::span<const uint8_t> bytes);

// Why a connection ended, as the disconnect's 32-bit data carries it. Zero is what ENet reports
// when it gave up on the peer by itself (no answer within its time-out).
enum class CloseCode : uint32_t {
  TimedOut = 0,
  ClosedByClient = 1,
  ClosedByServer = 2,
  BadHello = 3,
  WrongProtocol = 4,
  InvalidClientId = 5,
  ClientIdInUse = 6,
  NoHello = 7,
  TooManyBadMessages = 8,
  ServerFull = 9,
};

// The code a disconnect's data names; unknown values read as a time-out of the transport.
CloseCode close_code_of(uint32_t data);

// The text the layer reports for a closed connection: "connection terminated by the client",
// "connection terminated by the server", a refusal ("refused: server full", ...), or what went
// wrong on the transport.
std::string_view close_text(CloseCode code);

}  // namespace mechanics_core::network::udp
