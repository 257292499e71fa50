/*
 * Keeps two hash maps that mirror each other, so a lookup from either side is one probe and each
 * change must touch both.
 */
#include "core/state/resources.hpp"

#include <utility>

namespace mechanics_core::state {

void OnlinePlayers::insert(uint64_t client_id, std::string email) {
  // Both old pairs go first, since emplace keeps an existing key: with (1, a) and (2, b) stored,
  // insert(1, b) drops both and leaves only (1, b).
  remove_by_client(client_id);
  remove_by_email(email);
  // Copies the email; the next line moves from it, so the two cannot swap.
  clients_.emplace(email, client_id);
  emails_.emplace(client_id, std::move(email));
}

void OnlinePlayers::remove_by_client(uint64_t client_id) {
  auto it = emails_.find(client_id);
  if (it == emails_.end()) return;
  clients_.erase(clients_.find(it->second));
  emails_.erase(it);
}

void OnlinePlayers::remove_by_email(std::string_view email) {
  auto it = clients_.find(email);
  if (it == clients_.end()) return;
  emails_.erase(it->second);
  clients_.erase(it);
}

const std::string* OnlinePlayers::email_of(uint64_t client_id) const {
  auto it = emails_.find(client_id);
  return it == emails_.end() ? nullptr : &it->second;
}

std::optional<uint64_t> OnlinePlayers::client_of(std::string_view email) const {
  auto it = clients_.find(email);
  if (it == clients_.end()) return std::nullopt;
  return it->second;
}

}  // namespace mechanics_core::state
