#pragma once
// Each client sees the monsters, players, spells and ground items of its own player's map only.
// Everything else that is replicated (NPCs, buffs, maps, colliders) reaches every client, and a
// client whose player has no map yet sees every entity. Three fixed-step systems, in this order,
// keep the replication layer's per-client visibility:
//
//   setup_initial_visibility     a newly connected client whose map is already known gets its
//                                visibility set at once;
//   update_client_map_interest   a player whose MapMarker was added or changed moves its client's
//                                entry in MapInterestSet;
//   apply_map_visibility         every client with an entry sees exactly the subject entities of
//                                its map: all of them are looked at for a client whose map (or
//                                connection) is new to it, and for the others only the subjects
//                                that arrived on a map, moved to another or became subjects
//                                since its last run.
//
// On a program without a running server they find no clients and do nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/item/components.hpp"
#include "core/map/membership.hpp"
#include "core/monster/components.hpp"
#include "core/network/plugin.hpp"
#include "core/network/server_replication.hpp"
#include "core/player/components.hpp"
#include "core/spell/components.hpp"
#include "engine/ecs/ecs.hpp"

namespace mechanics_core::network {

// The entities whose visibility follows the map: a MapMarker and one of these four.
using MapSubjects = engine::Query<engine::Entity, const map::MapMarker&,
                                  engine::Or<engine::With<monster::Monster>, engine::With<player::Player>,
                                             engine::With<spell::Spell>, engine::With<item::Item>>>;

void setup_initial_visibility(engine::Local<std::unordered_set<uint64_t>> set_up,
                              std::optional<engine::ResMut<ReplicationServer>> server,
                              engine::Res<MapInterestSet> interest, MapSubjects subjects);

void update_client_map_interest(
    engine::Query<const player::Player&, const map::MapMarker&, engine::Changed<map::MapMarker>> players,
    std::optional<engine::Res<ReplicationServer>> server, engine::ResMut<MapInterestSet> interest);

// The subjects whose map changed since the reading system's last run: a MapMarker added or
// changed, or one of the four kinds added.
using MovedSubjects =
    engine::Query<engine::Entity, const map::MapMarker&,
                  engine::Or<engine::With<monster::Monster>, engine::With<player::Player>, engine::With<spell::Spell>,
                             engine::With<item::Item>>,
                  engine::Or<engine::Changed<map::MapMarker>, engine::Added<monster::Monster>,
                             engine::Added<player::Player>, engine::Added<spell::Spell>, engine::Added<item::Item>>>;

// What apply_map_visibility last applied to a client: the map, and the connection it was for.
struct AppliedMap {
  uint64_t connection = 0;
  std::string map;
};

// The clients apply_map_visibility shows a whole map to, and those it only tells about the
// subjects that moved, kept from step to step so that their room is reused.
struct VisibilityScratch {
  std::vector<std::pair<uint64_t, const std::string*>> whole, changes;
};

void apply_map_visibility(engine::Local<std::unordered_map<uint64_t, AppliedMap>> applied,
                          engine::Local<VisibilityScratch> scratch,
                          std::optional<engine::ResMut<ReplicationServer>> server, engine::Res<MapInterestSet> interest,
                          MapSubjects subjects, MovedSubjects moved);

}  // namespace mechanics_core::network
