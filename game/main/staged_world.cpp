/*
 * Stages the scenes of a match that live from events and movement, and plays their script frame by
 * frame. add_world_scene stores a WorldScene resource and registers direct; stage_world later
 * spawns what stands there from the beginning. Once the client is connected and the scene has
 * settled, direct counts frames in that resource and passes the number to the scene's own
 * function, which sends events or moves entities. Short effects are timed backwards from the
 * picture with before_picture. The busy match needs the resource before it is staged, because it
 * keeps there the entities it moves later.
 */
#include "game/main/staged_world.hpp"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/buff/components.hpp"
#include "core/buff/events.hpp"
#include "core/common/character.hpp"
#include "core/common/combat.hpp"
#include "core/common/inventory.hpp"
#include "core/item/components.hpp"
#include "core/map/membership.hpp"
#include "core/monster/components.hpp"
#include "core/monster/events.hpp"
#include "core/network/local_player.hpp"
#include "core/npc/components.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "core/spell/components.hpp"
#include "core/spell/events.hpp"
#include "core/state/app_state.hpp"
#include "core/state/game_state.hpp"
#include "engine/input/devices.hpp"
#include "engine/math/float.hpp"
#include "game/main/staged.hpp"
#include "game/ui/hud/center/spell_bar.hpp"

namespace game::staged {

namespace {

using mechanics_core::common::Angle;
using mechanics_core::player::PlayerState;
using mechanics_core::team::TeamId;
using engine::Vec2;
namespace spell = mechanics_core::spell;
namespace monster = mechanics_core::monster;
constexpr float kPi = std::numbers::pi_v<float>;

// The frame (counted from the first settled one) in which the picture is taken: the screenshot
// program waits 90 frames after the scene settles, 3 more, and reads the next one.
constexpr int kPictureFrame = 94;
// Turns the age an effect should have in the picture into a frame number: before_picture(15) is 94
// - 15 = 79, a quarter of a second earlier at 60 frames a second. An argument above 94 gives a
// negative frame, which direct never passes on. If the screenshot program waits longer or shorter,
// kPictureFrame has to follow.
constexpr int before_picture(int frames) { return kPictureFrame - frames; }

// The ids double as indexes into kSpellNames, so the names must stay in this order.
constexpr uint32_t kFireball = 0, kFrostbolt = 1, kStarfall = 2, kMend = 3, kShadowbind = 4;
constexpr const char* kSpellNames[] = {"Fireball", "Frostbolt", "Starfall", "Mend", "Shadowbind"};

// The resource through which staging and director share their state. The order of the two lists
// matters, since direct_busy derives angle and phase from an entity's index; outside the busy
// match they stay empty.
struct WorldScene {
  std::string name;
  int frame = -1;  // frames since the scene settled; -1 before
  std::vector<engine::Entity> flying;   // the busy match's projectiles
  std::vector<engine::Entity> walkers;  // the busy match's players and monsters that turn
  engine::Entity dropped;               // the busy match's latest dropped item
};

// The inventory is empty but has to be there: stage_effects fills the own player's through get_mut
// without a check. The name is built from the id, and the kill event in direct_effects uses the
// same spelling, as in "Player 6".
engine::Entity player(engine::World& world, uint64_t id, TeamId team, Vec2 at, PlayerState state, float angle,
                      bool local = false) {
  engine::Entity e = world.spawn(engine::Transform::from_xyz(at.x, at.y, 0.0f), mechanics_core::player::Player{id}, state,
                                 mechanics_core::player::PlayerTeam{team}, Angle{angle},
                                 mechanics_core::player::PlayerName{"Player " + std::to_string(id)},
                                 mechanics_core::map::MapMarker{"bo_grass.tmx"}, mechanics_core::common::Inventory{});
  if (local) world.insert(e, mechanics_core::network::LocalPlayer{});
  return e;
}

engine::Entity monster_at(engine::World& world, uint64_t id, const char* name, Vec2 at, monster::MonsterState state, float angle) {
  return world.spawn(engine::Transform::from_xyz(at.x, at.y, 0.0f), monster::Monster{id}, monster::MonsterName{name}, state,
                     Angle{angle});
}

// Without the last two arguments the spell names caster 0 and a default entity, so it belongs to
// none of the staged players, whose ids start at 1.
engine::Entity cast(engine::World& world, uint64_t id, uint32_t def, Vec2 at, float angle, spell::SpellState state,
                    uint64_t caster = 0, engine::Entity caster_entity = {}) {
  return world.spawn(spell::Spell{id}, spell::SpellDefId{def}, engine::Transform::from_xyz(at.x, at.y, 0.0f), state, Angle{angle},
                     spell::SpellCaster{caster, caster_entity, spell::SpellCasterType::Player});
}

void item_at(engine::World& world, uint32_t id, Vec2 at) {
  world.spawn(mechanics_core::item::Item{id}, engine::Transform::from_xyz(at.x, at.y, 0.0f));
}

// The item's transform is at the landing point from the start; where it was thrown from is known
// only through ItemDropStart.
engine::Entity drop_item(engine::World& world, uint32_t id, Vec2 from, Vec2 to) {
  return world.spawn(mechanics_core::item::Item{id}, engine::Transform::from_xyz(to.x, to.y, 0.0f),
                     mechanics_core::item::ItemDropStart{from}, mechanics_core::item::ItemDropEnd{to});
}

void ground_buff(engine::World& world, uint32_t def, Vec2 at) {
  world.spawn(mechanics_core::buff::BuffDefId{def}, engine::Transform::from_xyz(at.x, at.y, 0.0f),
              mechanics_core::buff::BuffState::Available);
}

// Sends just the event: no projectile has to exist and the call names no target, so the caller
// must choose a point where a target stands. spell_def indexes kSpellNames and has to be below 5;
// it also gives the event's id, 104 for Shadowbind.
void hit(engine::World& world, uint32_t spell_def, Vec2 at, float angle, uint32_t damage, spell::EffectKind kind = {}) {
  world.send_event(spell::SpellCollisionEvent{100 + spell_def, kSpellNames[spell_def], at, angle, damage, std::move(kind)});
}

// A debuff on speed. The scenes pass 40 or 50 for an ordinary slow and 100 for a strong one.
spell::EffectKind slowing(uint32_t amount) {
  return spell::effect_kind::Debuff{mechanics_core::common::Stat{mechanics_core::common::stat::Speed{amount}}};
}

// ---- combat ------------------------------------------------------------------------------------

void stage_combat(engine::World& world) {
  // Kept because the charging fireball refers to its caster by entity as well as by id. It sits 32
  // units along his heading of 0.25, at about (-119, -32); moving or turning him means changing
  // both.
  const engine::Entity me = player(world, 1, TeamId::A, {-150, -40}, PlayerState::Casting, 0.25f, true);
  player(world, 2, TeamId::A, {-470, -230}, PlayerState::Attacking, 0.3f);
  player(world, 6, TeamId::B, {420, 120}, PlayerState::Idle, kPi);
  player(world, 7, TeamId::B, {380, -200}, PlayerState::Moving, 2.6f);
  monster_at(world, 30, "Dire Wolf", {-420, 170}, monster::MonsterState::Attacking, -0.6f);
  // His own fireball charging ahead of him; the spell bar knows its numbers.
  cast(world, 1, kFireball, {-150 + 32 * std::cos(0.25f), -40 + 32 * std::sin(0.25f)}, 0.25f, spell::SpellState::Charging, 1, me);
  // Guarded against a missing resource and a missing entry: without Fireball's definition no bar
  // is inserted and the rest of the scene is staged all the same.
  if (const auto* spells = world.get_resource<spell::SpellDefinitions>(); spells && spells->at(kFireball)) {
    ui::hud::center::SpellBar bar;
    bar.slots.push_back({nullptr, *spells->at(kFireball), 0.0f, false});
    world.insert_resource(std::move(bar));
  }
  // Spells in flight, every way round.
  cast(world, 2, kFrostbolt, {140, 20}, 0.14f, spell::SpellState::Moving);
  cast(world, 3, kFireball, {150, -150}, 2.75f, spell::SpellState::Moving);     // pointing left: mirrored
  cast(world, 4, kShadowbind, {-300, 60}, -2.3f, spell::SpellState::Moving);    // down-left: mirrored
  cast(world, 5, kMend, {-20, 230}, kPi / 2, spell::SpellState::Moving);        // straight up
  cast(world, 6, kFireball, {-520, -110}, -0.6f, spell::SpellState::Moving);
  cast(world, 7, kStarfall, {230, 250}, 0.0f, spell::SpellState::Active);       // lingering where it came down
}

// Each number is passed once and compared for equality, so each event goes out a single time. The
// steps fall on frames 49, 79, 85 and 91, which gives the effects different ages in the picture.
void direct_combat(engine::World& world, int frame) {
  if (frame == before_picture(45)) {
    // These points are where stage_combat put player 6 and the wolf; moving either there means
    // moving the hits as well.
    hit(world, kFrostbolt, {420, 120}, 0.14f, 35, slowing(50));    // an ordinary slow on the red player
    hit(world, kShadowbind, {-420, 170}, 2.5f, 20, slowing(100));  // an ice block on the wolf
  }
  // No release follows the press, so the button is still down in the picture, 15 frames later.
  if (frame == before_picture(15)) {
    // His ability has been held for a quarter second of the fireball's half-second cast.
    world.send_event(engine::input::MouseButtonInput{engine::input::MouseButton::Right, true});
  }
  if (frame == before_picture(9)) {  // impacts a sixth of a second old
    hit(world, kFrostbolt, {410, 110}, 0.14f, 35);
    hit(world, kFireball, {-380, -200}, -0.6f, 48);
  }
  if (frame == before_picture(3)) {  // fresh hit markers: white, orange and red by their damage
    world.send_event(spell::MeleeCollisionEvent{2, {-430, -215}, 0.3f, false, 12});
    hit(world, kShadowbind, {-410, 165}, 2.5f, 30);
    world.send_event(spell::MeleeCollisionEvent{7, {-150, -45}, 2.6f, true, 55});
  }
}

// ---- effects -----------------------------------------------------------------------------------

void stage_effects(engine::World& world) {
  using mechanics_core::state::RoundState;
  // A missing NextState is passed over here, and the scene is then staged without the change of
  // round state.
  if (auto* next = world.resource_ptr<engine::NextState<RoundState>>()) next->set(RoundState{mechanics_core::state::round_state::Hold{}});
  const engine::Entity me = player(world, 1, TeamId::A, {0, -20}, PlayerState::Idle, -kPi / 2, true);
  world.get_mut<mechanics_core::common::Inventory>(me)->items = {{1, 2}, {4, 1}};  // potions and the sunstone
  player(world, 2, TeamId::A, {-400, 160}, PlayerState::Dashing, 0.0f);
  player(world, 3, TeamId::B, {400, 160}, PlayerState::Meditating, kPi);
  player(world, 4, TeamId::B, {400, -230}, PlayerState::Idle, -kPi / 2);
  player(world, 5, TeamId::A, {-420, -230}, PlayerState::Idle, 0.0f);
  // Spawned like the others and marked Dead afterwards. He is also the victim named in the kill
  // event of direct_effects.
  const engine::Entity ghost = player(world, 6, TeamId::B, {-210, -200}, PlayerState::Idle, -kPi / 2);
  world.insert(ghost, mechanics_core::player::Dead{});
  // One buff for each of the definitions 0 to 3, at x = -200, -70, 60 and 190.
  for (uint32_t def = 0; def < 4; ++def) ground_buff(world, def, {-200.0f + 130.0f * static_cast<float>(def), 220});
}

void direct_effects(engine::World& world, int frame) {
  if (frame == 1) {
    // Definitions 0 to 2 go to player 1 under pickup ids 1 to 3; the fourth goes to player 5 under
    // id 9. Sent on frame 1, they are 93 frames old in the picture, about a second and a half.
    for (uint32_t def = 0; def < 3; ++def) world.send_event(mechanics_core::buff::BuffPickupEvent{def + 1, def, 1, {}});
    world.send_event(mechanics_core::buff::BuffPickupEvent{9, 3, 5, {}});
    world.send_event(mechanics_core::common::PlayerKillEvent{"Player 5", "Player 6", engine::Transform::from_xyz(-250, -240, 0),
                                                             Angle{-2.4f}});
  }
  // Player 4 rises on frame 54, two thirds of a second before the picture.
  if (frame == before_picture(40)) world.send_event(mechanics_core::player::LevelUp{4});
}

// ---- creatures ---------------------------------------------------------------------------------

void stage_creatures(engine::World& world) {
  using monster::MonsterState;
  player(world, 1, TeamId::A, {0, -20}, PlayerState::Idle, -kPi / 2, true);
  monster_at(world, 10, "Slime", {-520, 200}, MonsterState::Idle, -kPi / 2);
  monster_at(world, 11, "Slime", {-380, 230}, MonsterState::Chasing, 0.0f);
  monster_at(world, 12, "Dire Wolf", {-180, 230}, MonsterState::Chasing, kPi);
  monster_at(world, 13, "Dire Wolf", {200, 230}, MonsterState::Attacking, -3 * kPi / 4);
  monster_at(world, 14, "Sunstone Guardian", {430, 210}, MonsterState::Idle, -kPi / 2);
  monster_at(world, 15, "Sunstone Guardian", {470, -170}, MonsterState::Attacking, kPi);
  // Both NPCs by the road, the watchman walking on the spot.
  world.spawn(engine::Transform::from_xyz(-160, 90, 0.0f), mechanics_core::npc::Npc{1}, mechanics_core::npc::NpcName{"Elder Maren"},
              mechanics_core::npc::NpcState::Idle);
  world.spawn(engine::Transform::from_xyz(160, 90, 0.0f), mechanics_core::npc::Npc{2}, mechanics_core::npc::NpcName{"Watchman Tarl"},
              mechanics_core::npc::NpcState{1});
  // The seven items in a row.
  for (uint32_t id = 0; id < 7; ++id) item_at(world, id, {-330.0f + 70.0f * static_cast<float>(id), -180});
}

void direct_creatures(engine::World& world, int frame) {
  if (frame == 1) {
    // No monster entity is behind this kill, only the event. Its position is the point from which
    // the coin is thrown later, so the two have to agree.
    world.send_event(monster::MonsterKillEvent{engine::Transform::from_xyz(-480, -40, 0), 0.6f, "Dire Wolf"});
  }
  // A coin thrown from the dead wolf, halfway through its hop in the picture.
  if (frame == before_picture(12)) drop_item(world, 0, {-480, -40}, {-400, -90});
}

// ---- busy match --------------------------------------------------------------------------------

void stage_busy(engine::World& world, WorldScene& scene) {
  using monster::MonsterState;
  const PlayerState states[] = {PlayerState::Moving, PlayerState::Idle, PlayerState::Attacking, PlayerState::Casting,
                                PlayerState::Dashing, PlayerState::Meditating};
  // Ids 1 to 10, 125 units apart and alternating between two rows. The own player is i = 4: id 5,
  // at (-60, 150), the last of team A.
  for (uint64_t i = 0; i < 10; ++i) {
    const float x = -560.0f + 125.0f * static_cast<float>(i);
    const float y = i % 2 == 0 ? 150.0f : -200.0f;
    scene.walkers.push_back(player(world, i + 1, i < 5 ? TeamId::A : TeamId::B, {x, y}, states[i % 6], 0.3f * static_cast<float>(i),
                                   i == 4));
  }
  const char* names[] = {"Slime", "Dire Wolf", "Sunstone Guardian"};
  const MonsterState activities[] = {MonsterState::Idle, MonsterState::Chasing, MonsterState::Attacking, MonsterState::Casting};
  // The monsters follow the ten players in walkers, so the first has index 10 there. Names repeat
  // every 3 and activities every 4, which brings up every pairing within twelve monsters.
  for (uint64_t i = 0; i < 20; ++i) {
    const float x = -600.0f + 63.0f * static_cast<float>(i);
    const float y = i % 2 == 0 ? 280.0f : -330.0f;
    scene.walkers.push_back(monster_at(world, 100 + i, names[i % 3], {x, y}, activities[i % 4], 0.5f * static_cast<float>(i)));
  }
  // Twenty spells 18 degrees apart, of which i = 0, 7 and 14 are charging. direct_busy divides by
  // the same 20, so a new count must be changed there too. The radius of 150 lasts only until the
  // director's first frame.
  for (uint64_t i = 0; i < 20; ++i) {
    const float angle = 2.0f * kPi * static_cast<float>(i) / 20.0f;
    scene.flying.push_back(cast(world, 200 + i, static_cast<uint32_t>(i % 5), {150.0f * std::cos(angle), 150.0f * std::sin(angle)},
                                angle, i % 7 == 0 ? spell::SpellState::Charging : spell::SpellState::Moving));
  }
  // The item ids wrap after 6, so 0 to 4 lie there twice.
  for (uint32_t i = 0; i < 12; ++i) item_at(world, i % 7, {-500.0f + 90.0f * static_cast<float>(i), -40});
  for (uint32_t def = 0; def < 4; ++def) ground_buff(world, def, {-300.0f + 200.0f * static_cast<float>(def), 40});
  world.spawn(engine::Transform::from_xyz(-250, 220, 0.0f), mechanics_core::npc::Npc{1}, mechanics_core::npc::NpcName{"Elder Maren"},
              mechanics_core::npc::NpcState::Idle);
  world.spawn(engine::Transform::from_xyz(250, 220, 0.0f), mechanics_core::npc::Npc{2}, mechanics_core::npc::NpcName{"Watchman Tarl"},
              mechanics_core::npc::NpcState{1});
}

void direct_busy(engine::World& world, WorldScene& scene, int frame) {
  // Time is counted in frames, so slow drawing slows the motion instead of making it jump. Frame 0
  // is a multiple of every period below, so the first run sends all the repeating groups at once.
  const float t = static_cast<float>(frame) / 60.0f;
  // Projectiles circle round the middle, turning as they go.
  for (std::size_t i = 0; i < scene.flying.size(); ++i) {
    // Computed afresh from index and time, so rounding errors do not build up and any other
    // movement of the projectile is overwritten. At 0.8 radians a second a round takes about 7.9
    // s; the radius is 150, 210, 270 or 330 by the index modulo 4.
    const float angle = 2.0f * kPi * static_cast<float>(i) / 20.0f + 0.8f * t;
    const float radius = 150.0f + 60.0f * static_cast<float>(i % 4);
    // Passes over a projectile that is gone or has lost its transform.
    if (auto transform = world.get_mut<engine::Transform>(scene.flying[i])) {
      transform->translation = {radius * std::cos(angle), radius * std::sin(angle), 0.0f};
    }
    // A quarter turn ahead of the position's angle, which is the tangent of the circle: at angle 0
    // the projectile heads straight up.
    if (auto heading = world.get_mut<Angle>(scene.flying[i])) heading->value = angle + kPi / 2;
  }
  // Players and monsters turn and shuffle.
  for (std::size_t i = 0; i < scene.walkers.size(); ++i) {
    if (auto heading = world.get_mut<Angle>(scene.walkers[i])) heading->value = 0.3f * static_cast<float>(i) + t;
    if (auto transform = world.get_mut<engine::Transform>(scene.walkers[i])) {
      // Added to the present position, unlike the projectiles' motion, so it relies on running
      // once a frame. The steps follow a cosine and cancel out over about 377 frames, which keeps
      // the shuffle within some 60 units of the start.
      transform->translation.x += 0.5f * std::cos(t + static_cast<float>(i));
    }
  }
  if (frame % 6 == 0) {
    // Ten hits a second, going through the five spells in turn. Frame 12 gives definition 2, angle
    // 8.4 and damage 22; the damage ranges from 10 to 58.
    const uint32_t def = static_cast<uint32_t>(frame / 6) % 5;
    const float angle = 0.7f * static_cast<float>(frame);
    hit(world, def, {200.0f * std::cos(angle), 200.0f * std::sin(angle)}, angle, 10 + static_cast<uint32_t>(frame % 50));
    world.send_event(spell::MeleeCollisionEvent{1, {-560, 150}, 0.0f, false, 25});
  }
  // The four points are starting places from stage_busy: those of players 1, 3 and 2 and of the
  // first monster. A change to the rows there has to be repeated here.
  if (frame % 60 == 0) {
    // Slows renewed on four of them, two of them strong.
    hit(world, kFrostbolt, {-560, 150}, 0.0f, 35, slowing(50));
    hit(world, kFrostbolt, {-310, 150}, 0.0f, 35, slowing(40));
    hit(world, kShadowbind, {-435, -200}, 0.0f, 20, slowing(100));
    hit(world, kShadowbind, {-600, 280}, 0.0f, 20, slowing(100));
  }
  // Dividing before the modulo moves on one player each time: frame 90 gives player 2, frame 810
  // player 10 and frame 900 player 1 again.
  if (frame % 90 == 0) world.send_event(mechanics_core::player::LevelUp{static_cast<uint64_t>(1 + (frame / 90) % 10)});
  if (frame % 30 == 0) {
    // The previous item goes before the next is thrown, so the drops do not pile up over a long
    // run. The test covers the first round, when nothing has been dropped yet, and an item that
    // has vanished meanwhile.
    if (world.contains(scene.dropped)) world.despawn(scene.dropped);
    scene.dropped = drop_item(world, 0, {0, -40}, {40.0f * std::cos(t), -80});
  }
  if (frame == 1) {
    // Twelve pickups, sent once. p * 10 + def gives each an id of its own, from 10 for player 1 to
    // 33 for player 3.
    for (uint32_t def = 0; def < 4; ++def) {
      for (uint64_t p = 1; p <= 3; ++p) world.send_event(mechanics_core::buff::BuffPickupEvent{p * 10 + def, def, p, {}});
    }
  }
}

// ---- the director ------------------------------------------------------------------------------

void direct(engine::World& world) {
  // Without the resource, or outside Connected, the function leaves before counting, so the script
  // cannot begin while the menu is still up.
  auto* scene = world.resource_ptr<WorldScene>();
  if (!scene || world.resource<engine::State<mechanics_core::state::AppState>>().get() != mechanics_core::state::AppState::Connected) {
    return;
  }
  // Settling is awaited only until the count begins. After that a sprite that is still loading
  // cannot hold the count up and shift the events away from the picture.
  if (scene->frame < 0 && !settled(world)) return;
  // Raised before it is used: starting from -1, the first settled frame is number 0.
  const int frame = ++scene->frame;
  if (scene->name == "combat") direct_combat(world, frame);
  if (scene->name == "effects") direct_effects(world, frame);
  if (scene->name == "creatures") direct_creatures(world, frame);
  if (scene->name == "busy-match") direct_busy(world, *scene, frame);
}

}  // namespace

// stage_world and direct compare the same four names again. A new scene has to be added in all
// three places, or it is accepted here but stays empty or still.
bool is_world_scene(std::string_view name) {
  return name == "combat" || name == "effects" || name == "creatures" || name == "busy-match";
}

// Only the busy match needs the WorldScene resource; if add_world_scene has not inserted it,
// nothing of that scene is spawned.
void stage_world(engine::World& world, std::string_view scene) {
  if (scene == "combat") stage_combat(world);
  if (scene == "effects") stage_effects(world);
  if (scene == "creatures") stage_creatures(world);
  if (auto* busy = world.resource_ptr<WorldScene>(); busy && scene == "busy-match") stage_busy(world, *busy);
}

// Belongs to the assembly of the app, before stage_world runs. The name is copied, so the view
// need not outlive the call. It is not checked: with a name direct does not know, frames are
// counted and nothing is sent.
void add_world_scene(engine::App& app, std::string_view scene) {
  WorldScene director;
  director.name = std::string(scene);
  app.insert_resource(std::move(director));
  app.add_systems(engine::PreUpdate, direct);
}

}  // namespace game::staged
