#pragma once
// The Steam session ticket in the connection's user data: 256 bytes, the ticket's length in the
// first two bytes (little-endian), then the ticket, then zero bytes.
//
//   offset 0   2 bytes    the ticket length n, 0 to 254 (0: no ticket)
//   offset 2   n bytes    the ticket as the Steam client made it
//   offset 2+n 254-n      zero bytes
//
// The length travels with the ticket so that a ticket ending in zero bytes, or one that fills
// the buffer, is read whole. A longer ticket is cut to its first 254 bytes (Steam then refuses
// it: the tickets Steam hands out are shorter).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mechanics_core::network {

inline constexpr std::size_t kConnectUserDataSize = 256;
inline constexpr std::size_t kMaxTicketBytes = kConnectUserDataSize - 2;
using ConnectUserData = std::array<uint8_t, kConnectUserDataSize>;

// The user data for a ticket (the first 254 bytes of a longer one), or all zero without one.
ConnectUserData pack_ticket(const std::optional<std::vector<uint8_t>>& ticket);

// What the user data says about the ticket.
struct ConnectTicket {
  enum class Kind : uint8_t { None, Ticket, Malformed };
  Kind kind = Kind::None;
  std::span<const uint8_t> bytes;  // Ticket: the ticket, inside the given user data
  std::size_t length = 0;          // Ticket and Malformed: the length field
};
ConnectTicket unpack_ticket(const ConnectUserData& user_data);

}  // namespace mechanics_core::network
