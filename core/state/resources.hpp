#pragma once
// Match resources: the round counter and the index of online players.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace mechanics_core::state {

// The number of rounds started since the program began; nothing sets it back.
struct RoundCounter {
  uint32_t value = 0;
};

// A two-way map between a network client id and that player's email. Each client id and each
// email occurs in at most one pair; the number of pairs is the number of players online.
class OnlinePlayers {
 public:
  // Adds the pair, first dropping any pair that holds either side.
  void insert(uint64_t client_id, std::string email);
  void remove_by_client(uint64_t client_id);
  void remove_by_email(std::string_view email);

  const std::string* email_of(uint64_t client_id) const;
  std::optional<uint64_t> client_of(std::string_view email) const;
  std::size_t size() const { return emails_.size(); }
  bool empty() const { return emails_.empty(); }

 private:
  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<uint64_t, std::string> emails_;
  std::unordered_map<std::string, uint64_t, StringHash, std::equal_to<>> clients_;
};

}  // namespace mechanics_core::state
