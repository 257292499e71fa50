/*
 * Keeps each client's hidden-entity marks in the ReplicationServer in line with the map recorded
 * for it in MapInterestSet. Map markers flow into that set, and the set is then compared with
 * every subject's marker to show or hide it. The first pass and the last both judge all subjects
 * for a new client; the repeat is harmless because set_visible ignores a state that already holds.
 * Per-system memory of clients is dropped whenever the server resource is absent, so a later
 * server starts afresh.
 */
#include "core/network/server/visibility.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/log/log.hpp"

namespace mechanics_core::network {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::network"};

void show_map(ReplicationServer& server, uint64_t client, const std::string& map_name, MapSubjects& subjects) {
  // Both outcomes must be written: an entity counts as visible until it is hidden, so skipping the
  // other maps would leave them showing.
  for (auto [entity, marker] : subjects) server.set_visible(client, entity, marker.value == map_name);
}

}  // namespace

void setup_initial_visibility(engine::Local<std::unordered_set<uint64_t>> set_up,
                              std::optional<engine::ResMut<ReplicationServer>> server,
                              engine::Res<MapInterestSet> interest, MapSubjects subjects) {
  if (!server) {
    set_up->clear();
    return;
  }
  ReplicationServer& replication = server->bypass_change_detection();
  const std::vector<uint64_t> clients = replication.clients();
  for (uint64_t client : clients) {
    if (set_up->contains(client)) continue;
    if (auto entry = interest->by_client.find(client); entry != interest->by_client.end()) {
      show_map(replication, client, entry->second, subjects);
      logger.info("Set up initial visibility for new client: {}", client);
    }
    // Marked even when no map was known, so this system looks at a client once; a map that arrives
    // later is left to apply_map_visibility.
    set_up->insert(client);
  }
  // Forgetting ids that left lets a returning one count as new.
  std::erase_if(*set_up, [&](uint64_t id) { return std::find(clients.begin(), clients.end(), id) == clients.end(); });
}

void update_client_map_interest(
    engine::Query<const player::Player&, const map::MapMarker&, engine::Changed<map::MapMarker>> players,
    std::optional<engine::Res<ReplicationServer>> server, engine::ResMut<MapInterestSet> interest) {
  if (!server) return;
  for (auto [player, marker] : players) {
    const uint64_t id = player.value;
    if (!(*server)->is_connected(id)) continue;
    auto previous = interest->by_client.find(id);
    // Only the log depends on this; the entry is written either way.
    const bool moved = previous == interest->by_client.end() || previous->second != marker.value;
    interest->by_client[id] = marker.value;
    if (moved) logger.info("Player ID: {} moved to map: {}", id, marker.value);
  }
}

void apply_map_visibility(engine::Local<std::unordered_map<uint64_t, AppliedMap>> applied,
                          engine::Local<VisibilityScratch> scratch,
                          std::optional<engine::ResMut<ReplicationServer>> server, engine::Res<MapInterestSet> interest,
                          MapSubjects subjects, MovedSubjects moved) {
  if (!server) {
    applied->clear();
    return;
  }
  ReplicationServer& replication = server->bypass_change_detection();
  // A client that left, or came back under a new connection, starts again from nothing.
  std::erase_if(*applied, [&](const auto& entry) { return replication.connection(entry.first) != entry.second.connection; });
  // The pointers gathered here refer to strings inside `interest`, so they hold for this run only
  // and are cleared before use.
  auto& [whole, changes] = *scratch;
  whole.clear();
  changes.clear();
  for (const auto& [client, map_name] : interest->by_client) {
    const uint64_t connection = replication.connection(client);
    // Connections are numbered from 1, so 0 means the client is not connected.
    if (connection == 0) continue;
    auto it = applied->find(client);
    if (it != applied->end() && it->second.map == map_name) {
      changes.emplace_back(client, &map_name);
      continue;
    }
    whole.emplace_back(client, &map_name);
    (*applied)[client] = AppliedMap{connection, map_name};
  }
  if (!whole.empty()) {
    for (auto [entity, marker] : subjects) {
      for (const auto& [client, map_name] : whole) replication.set_visible(client, entity, marker.value == *map_name);
    }
  }
  if (!changes.empty()) {
    // For a monster going from map A to B, clients on A get false and clients on B get true.
    for (auto [entity, marker] : moved) {
      for (const auto& [client, map_name] : changes) replication.set_visible(client, entity, marker.value == *map_name);
    }
  }
}

}  // namespace mechanics_core::network
