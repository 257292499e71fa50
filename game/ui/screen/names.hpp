#pragma once
// Name tags and health bars in the world. Every frame each player, each living monster and each
// NPC of the map gets a name above it (players 50 units up, grey when dead, red when the player is
// an opponent; monsters white; NPCs light blue), and every entity with health above 0 a small
// red-and-green bar 50 units below it, painted with the vector-shape painter.
//
// A player counts as a team-mate (white) when no team is known (no team-mate statuses yet), when
// the team panel knows his Steam id (his PlayerEmail before the first "@"), or when he is the
// local player; anyone else is an opponent (red).

#include <cstdint>
#include <string>

#include "core/common/pool.hpp"
#include "core/monster/components.hpp"
#include "core/network/local_player.hpp"
#include "core/npc/components.hpp"
#include "core/player/components.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/render/painter.hpp"
#include "game/ui/hud/center/team.hpp"
#include "game/ui/plugin.hpp"
#include "game/ui/screen/screen.hpp"

namespace game::ui::screen {

// The name's colour of a player seen by this client.
engine::render::Color player_tag_colour(const mechanics_core::player::PlayerEmail& email, uint64_t player, bool dead,
                                        const hud::center::TeamMemberStatuses& mates,
                                        std::optional<uint64_t> local_player);

// Each frame: every name tag, rebuilt.
void display_entity_names(
    engine::Commands commands,
    engine::Query<const mechanics_core::player::Player&, const mechanics_core::player::PlayerEmail&,
                  const engine::Transform&, const mechanics_core::player::PlayerName&,
                  const mechanics_core::player::Dead*>
        players,
    engine::Query<const engine::Transform&, const mechanics_core::monster::MonsterName&,
                  const mechanics_core::common::Health&, const mechanics_core::monster::MonsterSize&>
        monsters,
    engine::Query<const engine::Transform&, const mechanics_core::npc::NpcName&> npcs, engine::Res<UiFonts> fonts,
    engine::Query<engine::Entity, engine::With<NameTag>> old, engine::Res<hud::center::TeamMemberStatuses> mates,
    engine::Query<const mechanics_core::player::Player&, engine::With<mechanics_core::network::LocalPlayer>> local);

// Each frame: the health bars (the living local player's is painted twice, as every other one).
void display_status_bars(
    engine::render::ShapePainter painter,
    engine::Query<const engine::Transform&, const mechanics_core::common::Mana&, const mechanics_core::common::Health&,
                  engine::With<mechanics_core::network::LocalPlayer>, engine::Without<mechanics_core::player::Dead>>
        local,
    engine::Query<const engine::Transform&, const mechanics_core::common::Health&> all);

// One name tag: the name, 20 units high, `lift` above (x, y).
void spawn_name_tag(engine::Commands& commands, const UiFonts& fonts, std::string name, engine::render::Color colour,
                    NameTagKind kind, float x, float y, float lift);

// One health bar centred 50 units below (x, y): a 48 × 6 red back, the green share of `current`
// over `max` from its left edge (none when `max` is 0), a 50 × 8 white outline.
void draw_health_bar(engine::render::ShapePainter& painter, uint32_t current, uint32_t max, float x, float y);

}  // namespace game::ui::screen
