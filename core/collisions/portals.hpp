#pragma once
// Portal teleports: a player touching a portal arrives at the portal's arrival point, its client
// alone is told the destination map, and the player takes no portal for 0.5 s after, nor ever one
// leading back to the map it last arrived in until it has gone somewhere else.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/collisions/event.hpp"
#include "core/map/map.hpp"
#include "core/map/plugin.hpp"
#include "core/network/sending.hpp"
#include "core/player/components.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/time/clock.hpp"

namespace mechanics_core::collisions {

// Component of a player: its last teleport.
struct LastMapTransition {
  std::string destination_map;     // the portal's target map
  float transition_time = 0.0f;    // seconds of the fixed-step clock at the teleport
  float transition_cooldown = 0.5f;

  bool operator==(const LastMapTransition&) const = default;

  static constexpr std::string_view type_name = "LastMapTransition";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("destination_map", &LastMapTransition::destination_map),
                      r::field("transition_time", &LastMapTransition::transition_time),
                      r::field("transition_cooldown", &LastMapTransition::transition_cooldown)};
  }
};

inline constexpr float kPortalCooldownSecs = 0.5f;

// The world offset of the world file's first entry named `target_map` (file name without its
// trailing ".tmx"); (0, 0) when none is.
engine::Vec2 portal_map_offset(const std::optional<engine::Res<map::WorldData>>& world, std::string_view target_map);

// A portal whose arrival point lies outside every loaded map is not taken: the player would stand
// in no map at all. It is logged and the player stays.
void handle_portal_collisions(engine::Commands commands, engine::EventReader<CollisionEvent> events,
                              engine::Query<const map::Portal&> portals,
                              std::optional<engine::Res<map::WorldData>> world, engine::Query<const map::Map&> maps,
                              engine::Query<engine::Entity, const player::Player&, const LastMapTransition*,
                                            engine::Transform*>
                                  players,
                              network::ServerEventWriter<map::MapChangeEvent> clients,
                              engine::Res<engine::Time<engine::Fixed>> time);

}  // namespace mechanics_core::collisions
