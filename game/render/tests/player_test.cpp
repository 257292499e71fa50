// The player renderer: facing and state tables, and a player's sprites through his life.

#include <gtest/gtest.h>

#include <numbers>

#include "directional_sprites/plugin.hpp"
#include "engine/log/log.hpp"
#include "game/render/tests/render_app.hpp"

namespace game::render::player {
namespace {

using fixture::AppState;
using fixture::RenderApp;
using mechanics_core::player::Dead;
using mechanics_core::player::Player;
using mechanics_core::player::PlayerTeam;
using mechanics_core::team::TeamId;
using mechanics_core::common::Angle;
constexpr float kPi = std::numbers::pi_v<float>;

// Pins the eight 45° sectors, each centred on its direction and so ending 22.5° (π/8) to either
// side, along with what comes of angles outside one turn and of values that are no angle at all.
TEST(PlayerSprites, FacingFromAngle) {
  struct Case {
    float angle;
    FacingDirection facing;
  };
  // The cases 0.01 either side of π/8 hold the border between Right and UpRight. Angles beyond a
  // turn are not treated alike: 5π/2 is wrapped to π/2 and gives Up, while -7 wrapped would be
  // about -0.72, in the DownRight sector, yet Right is expected. The same goes for -100, which
  // would wrap to about 0.53, UpRight. Below −2π, as for NaN and infinity, the answer is the
  // fallback Right.
  const Case cases[] = {{0, FacingDirection::Right},
                        {kPi / 2, FacingDirection::Up},
                        {kPi, FacingDirection::Left},
                        {-kPi / 2, FacingDirection::Down},
                        {3 * kPi / 4, FacingDirection::UpLeft},
                        {-kPi / 8 + 0.01f, FacingDirection::Right},
                        {kPi / 8 + 0.01f, FacingDirection::UpRight},
                        {kPi / 8 - 0.01f, FacingDirection::Right},
                        {-3 * kPi / 4, FacingDirection::DownLeft},
                        {-kPi / 4, FacingDirection::DownRight},
                        {5 * kPi / 2, FacingDirection::Up},
                        {-7.0f, FacingDirection::Right},  // below −2π
                        {-100.0f, FacingDirection::Right},
                        {std::nanf(""), FacingDirection::Right},
                        {std::numeric_limits<float>::infinity(), FacingDirection::Right}};
  for (const Case& c : cases) EXPECT_EQ(facing_from_angle(c.angle), c.facing) << c.angle;
}

// The mapping is many to one: seven player states share three sheets, so a sheet alone does not
// tell which state a player is in. Attacking is the only state here that asks for the attack
// sheet, which is also the one that swaps the visible sprite.
TEST(PlayerSprites, StatesOfThePlayerShowTheseSheets) {
  using PS = PlayerState;
  using CS = CharacterState;
  const std::pair<PS, CS> table[] = {{PS::Idle, CS::Idle},     {PS::Moving, CS::Move},    {PS::Dashing, CS::Move},
                                     {PS::Attacking, CS::Attack}, {PS::Casting, CS::Move}, {PS::Paralized, CS::Idle},
                                     {PS::Meditating, CS::Idle}};
  for (auto [player, character] : table) EXPECT_EQ(character_state_from_player_state(player), character);
  EXPECT_EQ(team_character(TeamId::A), "A");
  EXPECT_EQ(team_character(TeamId::B), "B");
}

// Tests here spawn or change a player, run a frame, and then look at the tracker, the sprite
// entities and the log. Nothing happens to a sprite between frames, so each change needs an update
// before it can be checked.
class PlayerLifeTest : public ::testing::Test {
 protected:
  PlayerLifeTest() {
    // The message about a created sprite set is logged at Debug, so with plain "info" the tests
    // that look for it would find nothing. The filter is set before the first frame runs.
    engine::log::set_filter("info,game::render=debug");
    r_.go(AppState::Connected);
  }

  // Spawns with everything a player needs for a sprite set in one step. The returned entity is the
  // player, not a sprite; his sprites exist only after the next update and are then found by his
  // id through the tracker.
  engine::Entity join(uint64_t id, TeamId team, engine::Vec3 at = {10, 20, 0}, PlayerState state = PlayerState::Idle) {
    return r_.world().spawn(engine::Transform::from_translation(at), Player{id}, state, PlayerTeam{team}, Angle{0});
  }
  const PlayerSpriteTracker& tracker() { return r_.world().resource<PlayerSpriteTracker>(); }
  // The reference points into the tracker's map, and at() throws for an id without a set. Tests
  // that go on to kill or remove the player copy the set first, because its entry is erased while
  // they still need the entity handles.
  const PlayerSpriteSet& set(uint64_t id) { return tracker().sprite_sets.at(id); }
  // Reads a value worked out during a frame, so it is only meaningful after an update that
  // followed the last change.
  bool shown(engine::Entity e) {
    // What the renderer will draw: the sprite's visibility after inheritance.
    return r_.world().get<engine::render::InheritedVisibility>(e)->visible;
  }
  template <class C>
  C& component(engine::Entity e) {
    // The component is dereferenced without a check, so the entity must be alive and have a C.
    return r_.world().get_mut<C>(e).get_mut();
  }
  // The character folder a sprite was asked for (its request, or the registry once it took it).
  std::string character_of(engine::Entity sprite) {
    // The path moves during loading: first it sits in a request on the sprite itself, then in the
    // registry's pending list. Looking in both places keeps the answer independent of how far the
    // frame got. A sprite found in neither gives an empty string, so ask soon after the sprite is
    // made.
    if (const auto* request = r_.world().get<directional_sprites::components::DirectionalSpriteLoadRequest>(sprite)) {
      return request->character_path;
    }
    for (const auto& pending : r_.world().resource<directional_sprites::plugin::DirectionalSpriteRegistry>().pending) {
      if (pending.entity == sprite) return pending.character_path;
    }
    return "";
  }
  RenderApp r_;
};

TEST_F(PlayerLifeTest, APlayerAppearsAsTwoSpritesOfHisTeamWithTheBaseShown) {
  engine::log::CaptureSink log;
  // The player's own depth is 3 here and 0 in the other tests, yet the sprites end at -6.9 in
  // both. The depth is thus fixed and not an offset from the player.
  const engine::Entity p = join(7, TeamId::B, {10, 20, 3});
  r_.app.update();
  // An assertion that stops the test, since set(7) would throw on a missing entry.
  ASSERT_EQ(tracker().sprite_sets.size(), 1u);
  EXPECT_EQ(tracker().players.at(p), 7u);
  const PlayerSpriteSet s = set(7);
  EXPECT_TRUE(log.contains("Created sprite set for player ID: 7"));
  // Both sprites are made alike in place, size, owner and facing; only their character state
  // differs. Angle 0 means Right, so the Down seen here is the value they are created with and not
  // yet the player's own facing.
  for (engine::Entity sprite : {s.base, s.attack}) {
    const engine::Transform& t = *r_.world().get<engine::Transform>(sprite);
    EXPECT_EQ(t.translation, (engine::Vec3{10, 20, -6.9f}));
    EXPECT_EQ(t.scale, engine::Vec3::splat(2.7f));
    EXPECT_EQ(r_.world().get<PlayerOwner>(sprite)->id, 7u);
    EXPECT_EQ(*r_.world().get<FacingDirection>(sprite), FacingDirection::Down);
  }
  EXPECT_EQ(*r_.world().get<CharacterState>(s.base), CharacterState::Move);
  EXPECT_EQ(*r_.world().get<CharacterState>(s.attack), CharacterState::Attack);
  // Visibility is checked after a second frame, which is also the one that replaces the creation
  // values with the player's real state and facing.
  r_.app.update();
  EXPECT_TRUE(shown(s.base));
  EXPECT_FALSE(shown(s.attack));
  // A set made while the player stands still shows his state and facing from the next frame on,
  // though nothing of him changed.
  for (engine::Entity sprite : {s.base, s.attack}) {
    EXPECT_EQ(*r_.world().get<CharacterState>(sprite), CharacterState::Idle);
    EXPECT_EQ(*r_.world().get<FacingDirection>(sprite), FacingDirection::Right);
  }
  // With the catching up done, no set may be left waiting in this list.
  EXPECT_TRUE(tracker().fresh.empty());
  // Both sprites of team B come from "player/B", for every player of the team.
  join(8, TeamId::B);
  r_.app.update();
  // Two players with two sprites each still give one entry, so the character is registered per
  // folder and not per sprite or player.
  const auto& registry = r_.world().resource<directional_sprites::plugin::DirectionalSpriteRegistry>();
  EXPECT_TRUE(registry.characters.contains("player/B"));
  EXPECT_EQ(registry.characters.size(), 1u);
}

TEST_F(PlayerLifeTest, TheSpritesFollowPositionFacingAndStateWithOneShownAtATime) {
  const engine::Entity p = join(7, TeamId::A);
  // Two frames: the first makes the sprites with their creation values, the second brings them to
  // the player's state. Starting the checks after one would mix the two.
  r_.app.update(2);
  const PlayerSpriteSet s = set(7);
  // Both sprites must carry the new state, the hidden one too, so that neither shows something
  // stale when the two are swapped. The last check compares the visibilities with each other,
  // which rules out both a frame with no sprite and one with two.
  auto check = [&](CharacterState state, bool attack_shown) {
    for (engine::Entity sprite : {s.base, s.attack}) EXPECT_EQ(*r_.world().get<CharacterState>(sprite), state);
    EXPECT_EQ(shown(s.attack), attack_shown);
    EXPECT_NE(shown(s.base), shown(s.attack)) << "exactly one of the two is shown";
  };
  component<PlayerState>(p) = PlayerState::Moving;
  component<engine::Transform>(p).translation = {50, -5, 0};
  component<Angle>(p).value = kPi;
  r_.app.update();
  check(CharacterState::Move, false);
  // Read from the attack sprite, which is hidden at this point: facing is kept up to date on it as
  // well.
  EXPECT_EQ(*r_.world().get<FacingDirection>(s.attack), FacingDirection::Left);
  EXPECT_EQ(r_.world().get<engine::Transform>(s.base)->translation, (engine::Vec3{50, -5, -6.9f})) << "the depth stays";
  // The swap to the attack sprite and the change of state must land in the same frame, as must the
  // way back when he turns Idle.
  component<PlayerState>(p) = PlayerState::Attacking;
  r_.app.update();
  check(CharacterState::Attack, true);
  component<PlayerState>(p) = PlayerState::Idle;
  r_.app.update();
  check(CharacterState::Idle, false);
  component<PlayerState>(p) = PlayerState::Moving;
  r_.app.update();
  check(CharacterState::Move, false);
  // Casting walks, meditating idles.
  component<PlayerState>(p) = PlayerState::Casting;
  r_.app.update();
  check(CharacterState::Move, false);
  component<PlayerState>(p) = PlayerState::Meditating;
  r_.app.update();
  check(CharacterState::Idle, false);
}

TEST_F(PlayerLifeTest, DeathLeavesAGhostAndRevivalBringsNewSprites) {
  // The player is alive for one frame first, so that there is a set for his death to remove.
  const engine::Entity p = join(7, TeamId::A, {10, 20, 0}, PlayerState::Moving);
  r_.app.update();
  // A copy, because the entry is erased at death and the old handles are needed to check that both
  // entities are gone and that revival makes others.
  const PlayerSpriteSet before = set(7);
  engine::log::CaptureSink log;
  component<Angle>(p).value = 0;
  r_.world().insert(p, Dead{});
  // One frame does the whole exchange: the set is removed and the ghost made, so the player is
  // never without a sprite between the two.
  r_.app.update();
  EXPECT_TRUE(tracker().sprite_sets.empty());
  EXPECT_FALSE(r_.world().contains(before.base));
  EXPECT_FALSE(r_.world().contains(before.attack));
  ASSERT_EQ(tracker().ghosts.size(), 1u);
  // Ghosts are kept by player id with one entity each, unlike the living, who have two sprites.
  const engine::Entity ghost = tracker().ghosts.at(7);
  EXPECT_EQ(character_of(ghost), "player/ghost");
  EXPECT_EQ(r_.world().get<GhostSprite>(ghost)->id, 7u);
  EXPECT_EQ(*r_.world().get<FacingDirection>(ghost), FacingDirection::Down) << "made facing down";
  EXPECT_EQ(r_.world().get<engine::Transform>(ghost)->translation, (engine::Vec3{10, 20, -6.9f}));
  EXPECT_TRUE(log.contains("Removed sprite set for dead player ID: 7"));
  EXPECT_TRUE(log.contains("Created ghost sprite for dead player ID: 7"));
  // The ghost goes through the same two steps as a living set: creation values in the first frame,
  // the player's facing in the next, even though his angle of 0 has not changed.
  r_.app.update();
  EXPECT_EQ(*r_.world().get<FacingDirection>(ghost), FacingDirection::Right) << "then his facing, unchanged as it is";
  // The ghost follows the dead player.
  component<engine::Transform>(p).translation = {-30, 40, 0};
  component<Angle>(p).value = kPi / 2;
  r_.app.update();
  EXPECT_EQ(r_.world().get<engine::Transform>(ghost)->translation, (engine::Vec3{-30, 40, -6.9f}));
  EXPECT_EQ(*r_.world().get<FacingDirection>(ghost), FacingDirection::Up);
  EXPECT_EQ(*r_.world().get<CharacterState>(ghost), CharacterState::Move);
  // Revival.
  log.clear();
  r_.world().remove<Dead>(p);
  r_.app.update();
  EXPECT_FALSE(r_.world().contains(ghost));
  EXPECT_TRUE(tracker().ghosts.empty());
  ASSERT_EQ(tracker().sprite_sets.size(), 1u);
  // The handle of the despawned sprite must not be the one in the new set; code holding an old
  // handle across a death would otherwise act on the wrong sprite.
  EXPECT_NE(set(7).base, before.base) << "fresh sprites";
  EXPECT_EQ(log.count(engine::log::Level::Info, "Removed ghost sprite for revived player ID: 7"), 1u);
  EXPECT_EQ(log.count(engine::log::Level::Debug, "Created sprite set for player ID: 7"), 1u);
}

TEST_F(PlayerLifeTest, APlayerWhoLeavesTakesHisSpritesWithHim) {
  const engine::Entity alive = join(7, TeamId::A);
  const engine::Entity dead = join(8, TeamId::B);
  // Marked dead before any frame has run, so he goes straight to a ghost without first having been
  // seen alive.
  r_.world().insert(dead, Dead{});
  r_.app.update();
  const PlayerSpriteSet s = set(7);
  const engine::Entity ghost = tracker().ghosts.at(8);
  engine::log::CaptureSink log;
  // Two ways of leaving in one frame: the whole entity goes, or only its Player component while
  // the entity lives on. Both must clear the tracker, the first through a sprite set and the
  // second through a ghost.
  r_.world().despawn(alive);
  r_.world().remove<Player>(dead);  // losing the component is leaving too
  r_.app.update();
  EXPECT_FALSE(r_.world().contains(s.base));
  EXPECT_FALSE(r_.world().contains(s.attack));
  EXPECT_FALSE(r_.world().contains(ghost));
  EXPECT_TRUE(tracker().sprite_sets.empty());
  EXPECT_TRUE(tracker().ghosts.empty());
  // This map leads from entity to player id. A leftover entry would keep tying a departed entity
  // to an id.
  EXPECT_TRUE(tracker().players.empty());
  EXPECT_TRUE(log.contains("Removed sprite set for disconnected player ID: 7"));
  EXPECT_TRUE(log.contains("Removed ghost sprite for disconnected player ID: 8"));
  // A removal the renderer never knew is ignored.
  const engine::Entity stranger = r_.world().spawn(Player{99});
  r_.app.update();
  r_.world().despawn(stranger);
  // The tracker's entries are erased by hand after the despawn and before the next frame, so the
  // removal arrives for an entity the tracker does not know. The frame must pass without a failed
  // lookup and leave the sets empty.
  r_.world().resource_mut<PlayerSpriteTracker>()->sprite_sets.erase(99);
  r_.world().resource_mut<PlayerSpriteTracker>()->players.erase(stranger);
  r_.app.update();
  EXPECT_TRUE(tracker().sprite_sets.empty());
}

TEST_F(PlayerLifeTest, NothingIsMadeOutsideAMatch) {
  // The app is Connected from the fixture and goes out through Disconnecting to Menu, so the match
  // has really been left before the player is spawned. Two frames then give the renderer time to
  // make a set if it were going to.
  r_.go(AppState::Disconnecting);
  r_.go(AppState::Menu);
  join(9, TeamId::A);
  r_.app.update(2);
  EXPECT_TRUE(tracker().sprite_sets.empty());
}

// Runs the player plugin without the full render plugin, so that only its own clean-up acts. In
// the full app the sprites are despawned on leaving as well; here they stay, which shows that this
// part forgets the handles and leaves the entities to others.
TEST(PlayerSprites, TheRenderersOwnCleanUpEmptiesTheTrackersAndDespawnsNothing) {
  engine::App app;
  app.add_plugins(engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                  engine::asset::AssetPlugin{fixture::shipped_assets(), true}, engine::StatesPlugin{},
                  engine::render::Render2dPlugin{}, directional_sprites::plugin::DirectionalSpritePlugin{});
  // The state starts as Connected, so no transition is needed before sprites are made.
  app.insert_state(AppState::Connected);
  app.add_plugins(PlayerRenderPlugin{});
  app.world().spawn(engine::Transform::identity(), Player{7}, PlayerState::Idle, PlayerTeam{TeamId::A}, Angle{0});
  app.update(2);
  ASSERT_EQ(app.world().resource<PlayerSpriteTracker>().sprite_sets.size(), 1u);
  const PlayerSpriteSet s = app.world().resource<PlayerSpriteTracker>().sprite_sets.at(7);
  app.world().resource_mut<LevelUpEffects>()->effects.push_back(LevelUpEffect{});
  engine::log::CaptureSink log;
  // Setting the next state only asks for the change; it takes effect in the update that follows.
  app.world().resource_mut<engine::NextState<AppState>>()->set(AppState::Disconnecting);
  app.update();
  // Checked with the copied handle, since the tracker has already dropped its own.
  EXPECT_TRUE(app.world().contains(s.base));
  EXPECT_TRUE(app.world().resource<PlayerSpriteTracker>().sprite_sets.empty());
  EXPECT_TRUE(app.world().resource<LevelUpEffects>().effects.empty());
  EXPECT_EQ(log.count(engine::log::Level::Info, "Clearing player sprite trackers and effects"), 1u);
}

}  // namespace
}  // namespace game::render::player
