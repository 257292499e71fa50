/*
 * Packs a ticket into the fixed-size user data and reads it back, both by the same length prefix.
 */
#include "core/network/connect_ticket.hpp"

#include <algorithm>

namespace mechanics_core::network {

ConnectUserData pack_ticket(const std::optional<std::vector<uint8_t>>& ticket) {
  ConnectUserData data{};
  if (!ticket) return data;
  // A 300-byte ticket gives 254, stored as 0xfe 0x00; the other 46 bytes are dropped.
  const std::size_t length = std::min(ticket->size(), kMaxTicketBytes);
  data[0] = static_cast<uint8_t>(length & 0xff);
  data[1] = static_cast<uint8_t>(length >> 8);
  std::copy_n(ticket->begin(), length, data.begin() + 2);
  return data;
}

ConnectTicket unpack_ticket(const ConnectUserData& user_data) {
  const std::size_t length = std::size_t{user_data[0]} | (std::size_t{user_data[1]} << 8);
  // An empty ticket packs to the same bytes as none, so it also reads as None.
  if (length == 0) return {};
  // Must come before subspan, whose behaviour is undefined past the end of the array.
  if (length > kMaxTicketBytes) return {ConnectTicket::Kind::Malformed, {}, length};
  return {ConnectTicket::Kind::Ticket, std::span<const uint8_t>(user_data).subspan(2, length), length};
}

}  // namespace mechanics_core::network
