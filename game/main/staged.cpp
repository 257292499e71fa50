/*
 * Puts a match together by hand so that a single scene of it can be drawn with no server behind
 * it. stage requests the Connected state and spawns the scene's entities straight into the world:
 * it hands over to stage_world, places a list of players or lays out bare sprites. settled then
 * tells when the map and the sprites are there, after which finish fills the team panel, opens a
 * window or sends events for the hud scenes and names the item the pointer should rest on. finish
 * uses the HUD's resources and event queues without checking for them, so the interface has to be
 * installed in the app first.
 */
#include "game/main/staged.hpp"

#include <numbers>

#include "core/buff/components.hpp"
#include "core/common/attributes.hpp"
#include "core/common/combat.hpp"
#include "core/common/character.hpp"
#include "core/common/inventory.hpp"
#include "core/common/pool.hpp"
#include "core/common/spellbook.hpp"
#include "core/common/stats.hpp"
#include "core/map/membership.hpp"
#include "core/network/local_player.hpp"
#include "core/player/components.hpp"
#include "core/state/app_state.hpp"
#include "core/state/events.hpp"
#include "directional_sprites/components.hpp"
#include "directional_sprites/plugin.hpp"
#include "engine/math/transform.hpp"
#include "engine/render/tiled_map.hpp"
#include "game/main/staged_world.hpp"
#include "game/render/player/player.hpp"
#include "game/ui/hud/center/team.hpp"
#include "game/ui/hud/chat/chat.hpp"
#include "game/ui/hud/learn/learn.hpp"
#include "game/ui/hud/settings/quick_menu.hpp"
#include "game/ui/hud/stats/stats.hpp"
#include "game/ui/menu/menu_state.hpp"

namespace game::staged {

namespace {

using mechanics_core::player::PlayerState;
using mechanics_core::team::TeamId;
constexpr float kPi = std::numbers::pi_v<float>;

// Filled by position in the lists below, so the order of the fields matters: the last value of
// {10, TeamId::B, {0, 230}, PlayerState::Idle, kPi, true} is dead, and setting local means writing
// out dead before it. Mark one entry of a hud scene as local, since dress_local_player looks for a
// single own player.
struct Placed {
  uint64_t id;
  TeamId team;
  engine::Vec2 at;
  PlayerState state;
  float angle;
  bool dead = false;
  bool local = false;
  const char* name = nullptr;  // with a name, e-mail and health: a name tag and a health bar
};

// Everything is in the world when this returns, so a query right after it finds the player. A
// player without a name gets no name, e-mail or health component at all.
void spawn_player(engine::World& world, const Placed& p, const char* map) {
  engine::Entity e = world.spawn(engine::Transform::from_xyz(p.at.x, p.at.y, 0.0f), mechanics_core::player::Player{p.id}, p.state,
                                 mechanics_core::player::PlayerTeam{p.team}, mechanics_core::common::Angle{p.angle},
                                 mechanics_core::map::MapMarker{map});
  if (p.dead) world.insert(e, mechanics_core::player::Dead{});
  if (p.local) world.insert(e, mechanics_core::network::LocalPlayer{});
  if (p.name) {
    mechanics_core::common::Health health;
    health.max = 180;
    // Varies the health bars without randomness. The product is reduced modulo 120 before the
    // subtraction, so the living have 61 to 180: player 4 gives 148 % 120 = 28 and so 152 of 180.
    health.current = p.dead ? 0 : 180 - static_cast<uint32_t>(p.id * 37 % 120);
    // The account number is the base plus the id, so player 2's ends in 931, the key under which
    // finish files Bea's status. A different base needs those keys and the own player's e-mail
    // changed with it.
    world.insert(e, mechanics_core::player::PlayerName{p.name},
                 mechanics_core::player::PlayerEmail{std::to_string(76561197960287929ull + p.id) + "@steam"}, health);
  }
}

// Only requests the two changes: NextState holds them until the engine applies them, so the world
// is not yet Connected when this returns. The menu has a state of its own beside AppState, hence
// the second request.
void enter_match(engine::World& world) {
  world.resource_mut<engine::NextState<mechanics_core::state::AppState>>()->set(mechanics_core::state::AppState::Connected);
  world.resource_mut<engine::NextState<ui::menu::MenuState>>()->set(ui::menu::MenuState::None);
}

// The own player's HUD: what a player has a few minutes into a round.
void dress_local_player(engine::World& world, bool dead) {
  using namespace mechanics_core;
  engine::Query<engine::Entity, engine::With<network::LocalPlayer>> locals(world);
  // Yields an entity only when exactly one player carries LocalPlayer; otherwise nobody is
  // dressed.
  auto found = locals.single();
  if (!found) return;
  const engine::Entity me = *found;
  auto pool = [](uint32_t current, uint32_t max, uint32_t regen) {
    common::Pool p;
    p.current = current;
    p.max = max;
    p.regen = regen;
    return p;
  };
  common::Health health;
  // Assigns just the Pool part through the base reference, so one helper serves health, mana and
  // stamina, and anything else those types hold keeps its initial value.
  static_cast<common::Pool&>(health) = pool(dead ? 0 : 142, 180, 3);
  common::Mana mana;
  static_cast<common::Pool&>(mana) = pool(55, 150, 4);
  common::Stamina stamina;
  static_cast<common::Pool&>(stamina) = pool(61, 100, 8);
  auto spell = [](uint32_t id, float cooldown, float elapsed) {
    // The timer starts with nothing elapsed, which together with incd = false means ready.
    // Starfall's 7 s with 2 s ticked off leave 5 s to go. The durations are dereferenced
    // unchecked, so pass finite seconds that are not negative.
    common::Spell s{id, 1, engine::Timer(*engine::Duration::try_from_secs_f64(cooldown), engine::TimerMode::Once), false};
    if (elapsed > 0.0f) {
      s.cd.tick(*engine::Duration::try_from_secs_f64(elapsed));
      s.incd = true;
    }
    return s;
  };
  // Fireball (selected, ready), Starfall cooling down, Mend short of mana, Frostbolt ready.
  common::Spellbook book{{spell(0, 2.5f, 0.0f), spell(2, 7.0f, 2.0f), spell(3, 12.0f, 0.0f), spell(1, 1.5f, 0.0f)}, 0};
  std::vector<buff::ActiveBuff> buffs;
  const auto* buff_definitions = world.get_resource<buff::BuffDefinitions>();
  for (auto [id, elapsed] : {std::pair{0u, 2.0f}, std::pair{1u, 11.0f}, std::pair{3u, 0.5f}}) {
    buff::ActiveBuff active;
    if (const auto* definition = buff_definitions ? buff_definitions->find(id) : nullptr) {
      active = buff::ActiveBuff::create(*definition);
    } else {
      // Without a definition the buff still gets its id and a 20 s timer, so the scene does not
      // depend on the definitions being loaded.
      active.def_id = id;
      active.duration_timer = engine::Timer(engine::Duration::from_secs(20), engine::TimerMode::Once);
    }
    // Has to follow both branches, as each of them replaces the timer or the whole buff. In the
    // fallback, buff 1 with 11 s elapsed has 9 of its 20 s left.
    active.duration_timer.set_elapsed(*engine::Duration::try_from_secs_f64(elapsed));
    active.applied = true;  // in force (the picture does not need their effects on the stats)
    buffs.push_back(std::move(active));
  }
  common::Inventory inventory{{{4, 1}, {1, 3}, {2, 1}, {5, 2}, {6, 1}}, 120};
  common::Stats stats{34, 22, 41, 18, 100, 12, 15, 9, 108, 250};
  // The own player's name, e-mail and health come from here alone: stage leaves the first entry of
  // its list nameless.
  world.insert(me, player::PlayerName{"Ana"}, player::PlayerEmail{"76561197960287930@steam"}, health, mana, stamina,
               book, buff::ActiveBuffs{std::move(buffs)}, inventory, stats);
  // Two attribute points and three skill points to spend.
  common::Attributes attributes{12, 9, 14, 10, 8, 7, 11, 13};
  world.insert(me, attributes, player::AttributePoints{2}, player::SkillPoints{3});
}

// A test of the prefix, so a new scene whose name begins with hud gets the players and the
// dressing without a change here.
bool is_hud_scene(std::string_view name) { return name.starts_with("hud"); }

}  // namespace

// Exact names, unlike the prefix test above, so a new hud scene must be added to this list too.
// For debug-overlay, stage does no more than enter the match.
bool is_staged_scene(std::string_view name) {
  return name == "match" || name == "character-sheet" || name == "tree-tops" || name == "debug-overlay" ||
         is_world_scene(name) || name == "hud" || name == "hud-stats" || name == "hud-spell-tooltip" ||
         name == "hud-buff-tooltip" || name == "hud-item-tooltip" || name == "hud-learn" || name == "hud-chat" ||
         name == "hud-quick-menu" || name == "hud-dead";
}

// The result has three forms: the name of a GUI item, an empty string for hud-dead, and nullopt
// when the scene names no item. Scenes outside the HUD leave before any of its resources are
// touched.
std::optional<std::string> finish(engine::World& world, std::string_view scene) {
  if (!is_hud_scene(scene)) return std::nullopt;
  auto& mates = world.resource_mut<ui::hud::center::TeamMemberStatuses>()->members;
  using mechanics_core::team::TeamStatusEvent;
  // The key and the id inside the report are the same text, and both must agree with the e-mails
  // spawn_player builds for players 2, 3 and 4.
  mates["76561197960287931"] = TeamStatusEvent{2, "76561197960287931", "Bea", 5, {180, 180}, {90, 120}, {100, 100}};
  mates["76561197960287932"] = TeamStatusEvent{3, "76561197960287932", "Cid", 4, {64, 150}, {30, 140}, {40, 100}};
  mates["76561197960287933"] = TeamStatusEvent{4, "76561197960287933", "Dara", 4, {0, 160}, {0, 130}, {0, 100}};
  if (scene == "hud-stats") world.resource_mut<ui::hud::stats::StatsState>()->is_open = true;
  if (scene == "hud-learn") {
    world.resource_mut<ui::hud::learn::SpellLearnUI>()->is_open = true;
    return "learn-4";
  }
  if (scene == "hud-quick-menu") {
    world.resource_mut<ui::hud::settings::SettingsState>()->is_open = true;
    return "resume";
  }
  if (scene == "hud-chat") {
    // A few lines of both channels and a refused command, and the team line being written.
    using ui::hud::chat::kGlobalColour;
    using ui::hud::chat::kTeamColour;
    auto& chat = *world.resource_mut<ui::hud::chat::Chat>();
    chat.push("[Team] Bea: treasure is north, past the bridge", kTeamColour);
    chat.push("[Team] Cid: on my way", kTeamColour);
    chat.push("[Global] Gus: who took the shrine buff?", kGlobalColour);
    chat.push("System: Unrecognized command", ui::hud::chat::kSystemColour);
    chat.is_typing = true;
    chat.channel = mechanics_core::chat::ChatChannel::Team;
    chat.input = "Dara, heal me when you're up";
    return "chat-input";
  }
  if (scene == "hud-dead") {
    // Felled by Hana: the kill feed and the countdown to the respawn.
    auto kill = [&](const char* killer, const char* target) {
      world.resource_mut<engine::Events<mechanics_core::common::PlayerKillEvent>>()->send({killer, target, {}, {}});
    };
    // Events keep the order in which they are sent, so the own player's death is the newest of the
    // three.
    kill("Bea", "Gus");
    kill("Ivo", "Dara");
    kill("Hana", "Ana");
    world.resource_mut<engine::Events<mechanics_core::state::RespawnTimerUpdate>>()->send({7.4f});
    return "";  // no pointer; the frames before the picture take the events in
  }
  if (scene == "hud-spell-tooltip") return "spell-slot-1";
  if (scene == "hud-buff-tooltip") return "buff-1";
  if (scene == "hud-item-tooltip") return "inventory-cell-1";
  return std::nullopt;
}

// The entities exist at once while the state change is still pending. A scene that matches no
// branch gets the state change and no entities.
void stage(engine::World& world, std::string_view scene) {
  enter_match(world);
  if (is_world_scene(scene)) {
    stage_world(world, scene);
  } else if (scene == "match" || is_hud_scene(scene)) {
    const bool dead = scene == "hud-dead";
    Placed players[] = {
        {1, TeamId::A, {0, -20}, dead ? PlayerState::Idle : PlayerState::Moving, -kPi / 4, dead, true},
        {2, TeamId::A, {-470, 170}, PlayerState::Idle, -kPi / 2},
        {3, TeamId::A, {-250, 170}, PlayerState::Moving, 0.0f},
        {4, TeamId::A, {-470, -150}, PlayerState::Attacking, kPi / 4},
        {5, TeamId::A, {-250, -150}, PlayerState::Casting, kPi},
        {6, TeamId::B, {250, 170}, PlayerState::Idle, kPi},
        {7, TeamId::B, {470, 170}, PlayerState::Moving, -kPi / 2},
        {8, TeamId::B, {250, -150}, PlayerState::Attacking, -3 * kPi / 4},
        {9, TeamId::B, {470, -150}, PlayerState::Meditating, kPi / 2},
        {10, TeamId::B, {0, 230}, PlayerState::Idle, kPi, true},
    };
    if (is_hud_scene(scene)) {
      // Everyone has a name tag and a health bar: the own team (four, as the team panel shows three
      // mates) in white, the other in red.
      const char* names[] = {"Ana", "Bea", "Cid", "Dara", "Eli", "Fynn", "Gus", "Hana", "Ivo", "Juno"};
      // Starts at 1 because dress_local_player names the first player. Indexes are one below the
      // ids: players[4] is player 5, and moving that one to team B leaves ids 1 to 4 in team A.
      for (std::size_t i = 1; i < std::size(players); ++i) players[i].name = names[i];
      players[4].team = TeamId::B;
    }
    // Must come before dress_local_player, which finds the own player by the marker set here.
    for (const Placed& p : players) spawn_player(world, p, "bo_grass.tmx");
    if (is_hud_scene(scene)) {
      dress_local_player(world, dead);
    }
  } else if (scene == "character-sheet") {
    // One sprite per state and facing, straight from the directional library.
    using namespace directional_sprites::components;
    engine::CommandQueue queue;
    // Commands only records the spawns in the queue; without the apply after the loops the sheet
    // would stay empty.
    engine::Commands commands(queue, world);
    int row = 0;
    for (CharacterState s : kStates) {
      int column = 0;
      for (FacingDirection d : kDirections) {
        // Cells are 160 units apart, columns to the right and rows downwards: column 2 of row 1
        // lands at (-240, 80).
        const float x = -560.0f + 160.0f * static_cast<float>(column++);
        const float y = 240.0f - 160.0f * static_cast<float>(row);
        directional_sprites::plugin::spawn_directional_sprite(commands, "player", "A", render::player::sprite_transform(x, y),
                                                              s, d);
      }
      ++row;
    }
    queue.apply(world);  // no own player: the camera stays on the origin, over the first map
  } else if (scene == "tree-tops") {
    // The wood's centre: the bridge over the river, among the broad trees' see-through crowns.
    spawn_player(world, Placed{1, TeamId::A, {0, 2486.4f - 60}, PlayerState::Moving, kPi / 2, false, true}, "bo_forest.tmx");
    // Placed from the same centre, 2486.4, as the own player; a wood that moves needs the number
    // changed in all three calls.
    spawn_player(world, Placed{2, TeamId::B, {-440, 2486.4f + 250}, PlayerState::Idle, -kPi / 2}, "bo_forest.tmx");
    spawn_player(world, Placed{3, TeamId::A, {330, 2486.4f - 240}, PlayerState::Attacking, kPi}, "bo_forest.tmx");
  }
}

bool settled(engine::World& world) {
  engine::Query<const engine::render::TiledMapLayers&> maps(world);
  // Before a map is built there may be no sprite waiting either, so without this test an empty
  // world would count as settled.
  if (maps.is_empty()) return false;
  engine::Query<engine::Entity, engine::With<directional_sprites::components::DirectionalSpriteLoading>> waiting(world);
  return waiting.is_empty();
}

}  // namespace game::staged
