// The spell renderer: a projectile through its spell's life, impacts, the art loaded from the
// first frame of a match, and the clean-up.

#include <gtest/gtest.h>

#include "engine/log/log.hpp"
#include "game/render/spell/spell.hpp"
#include "game/render/tests/render_app.hpp"

namespace game::render::spell {
namespace {

using fixture::AppState;
using fixture::RenderApp;
using mechanics_core::common::Angle;
using mechanics_core::spell::Spell;
using mechanics_core::spell::SpellCollisionEvent;
using mechanics_core::spell::SpellDefId;
using mechanics_core::spell::SpellDefinition;
using mechanics_core::spell::SpellDefinitions;
using mechanics_core::spell::SpellState;
using rotational_sprites::components::Rotation;
using engine::log::Level;

// Steps the spell renderer frame by frame and checks the sprites, components and log lines it
// produces. The fixture puts three spell definitions into the world first; a test then enters
// Connected, spawns simulation entities or sends collision events, and updates the app so that the
// renderer reacts. Projectile sprites are found through the tracker, which maps a spell entity to
// its sprite entity, while impacts are found by their own component. A change to the simulation
// shows in the sprite after an update, so checks follow r_.app.update().
class SpellLifeTest : public ::testing::Test {
 protected:
  SpellLifeTest() {
    // Debug is opened for game::render because the tests below count that module's Debug lines.
    engine::log::set_filter("info,game::render=debug");
    SpellDefinitions spells;
    // The ids equal the positions 0 to 2, so 3 is the first id without a definition. Whisper
    // stands for a spell that has a definition but no art.
    spells.list = {SpellDefinition{.id = 0, .name = "Fireball", .sprite = "fireball"},
                   SpellDefinition{.id = 1, .name = "Whisper", .sprite = ""},
                   SpellDefinition{.id = 2, .name = "Frostbolt", .sprite = "frostbolt"}};
    // In place before a test enters Connected, since the art to load is taken from these
    // definitions.
    r_.world().insert_resource(std::move(spells));
  }
  // Spawns what the simulation would: a Charging spell with its own id. No sprite exists until the
  // next update.
  engine::Entity cast(uint32_t def, engine::Vec3 at, float angle) {
    return r_.world().spawn(Spell{next_id_++}, SpellDefId{def}, engine::Transform::from_translation(at), SpellState::Charging,
                            Angle{angle});
  }
  const SpellSpriteTracker& tracker() { return r_.world().resource<SpellSpriteTracker>(); }
  // An id without a path gives an empty text, so a comparison fails with a readable message.
  std::string path(engine::asset::AssetId id) {
    return r_.world().resource<engine::asset::AssetServer>().path_of(id).value_or("");
  }
  template <class C>
  const C& of(engine::Entity e) {
    // The entity must hold C, since the result is dereferenced unchecked.
    return *r_.world().get<C>(e);
  }
  RenderApp r_;  // frames of 0.1 s
  uint64_t next_id_ = 1;
};

// Follows one sprite entity throughout: Charging shows Cast, Moving shows Move, Collided shows
// Hit, and the entity stays the same until the spell is gone.
TEST_F(SpellLifeTest, AProjectileShowsItsSpellCastFlyingAndHitting) {
  r_.go(AppState::Connected);
  engine::log::CaptureSink log;
  const engine::Entity bolt = cast(0, {10, 20, 0.5f}, 3.0f);  // pointing left
  r_.app.update();
  // Asserted, because the lookup on the next line needs the entry.
  ASSERT_EQ(tracker().sprites.size(), 1u);
  const engine::Entity sprite = tracker().sprites.at(bolt);
  EXPECT_EQ(of<SpellOwner>(sprite).spell, bolt);
  EXPECT_EQ(of<ProjectileState>(sprite), ProjectileState::Cast);
  // x and y come from the spell, but z is the renderer's own: 0.5 becomes -6.8.
  EXPECT_EQ(of<engine::Transform>(sprite).translation, (engine::Vec3{10, 20, -6.8f}));
  EXPECT_EQ(of<engine::Transform>(sprite).scale, engine::Vec3::splat(1.8f));
  EXPECT_EQ(path(of<rotational_sprites::components::RotationalTextureSet>(sprite).textures.at("cast").id()),
            "spells/fireball/cast.sheet.ron#texture");
  r_.app.update();  // the library turns and mirrors it in the same frame or the next
  EXPECT_TRUE(of<engine::render::Sprite>(sprite).flip_y) << "pointing left: mirrored top to bottom";
  EXPECT_TRUE(log.contains(fmt::format("Created sprite for spell: Fireball (entity: {:?})", engine::debug(bolt))));
  // Released: it flies, turns and moves.
  *r_.world().get_mut<SpellState>(bolt) = SpellState::Moving;
  r_.world().get_mut<Angle>(bolt)->value = 0.5f;
  r_.world().get_mut<engine::Transform>(bolt)->translation = {60, 20, 0.5f};
  // Two frames again, as the turn may reach the sprite one frame late.
  r_.app.update(2);
  EXPECT_EQ(of<ProjectileState>(sprite), ProjectileState::Move);
  EXPECT_EQ(of<Rotation>(sprite).angle, 0.5f);
  EXPECT_FALSE(of<engine::render::Sprite>(sprite).flip_y);
  EXPECT_EQ(of<engine::Transform>(sprite).translation, (engine::Vec3{60, 20, -6.8f}));
  EXPECT_EQ(path(of<engine::render::Sprite>(sprite).image.id()), "spells/fireball/move.sheet.ron#texture");
  // Hits, then goes.
  *r_.world().get_mut<SpellState>(bolt) = SpellState::Collided;
  r_.app.update();
  EXPECT_EQ(of<ProjectileState>(sprite), ProjectileState::Hit);
  // Drops the earlier lines, so the count below covers the removal alone.
  log.clear();
  // Just the spell is despawned; the renderer has to notice that and remove the sprite itself.
  r_.world().despawn(bolt);
  r_.app.update();
  EXPECT_FALSE(r_.world().contains(sprite));
  EXPECT_TRUE(tracker().sprites.empty());
  EXPECT_EQ(log.count(Level::Debug, fmt::format("Removed sprite for despawned spell: {:?}", engine::debug(bolt))), 1u);
}

TEST_F(SpellLifeTest, SpellsWithoutArtOrWithAnUnknownDefinitionGetNoSprite) {
  r_.go(AppState::Connected);
  engine::log::CaptureSink log;
  cast(1, {0, 0, 0}, 0);                                  // a definition without a sprite folder
  const engine::Entity stray = cast(3, {0, 0, 0}, 0);     // an id past the definitions
  // Several frames, so that a message repeated per frame would show up in the count below.
  r_.app.update(3);
  EXPECT_TRUE(tracker().sprites.empty());
  EXPECT_EQ(r_.count<SpellOwner>(), 0u);
  EXPECT_EQ(log.messages(Level::Debug, "game::render::spell").size(), 1u) << "one line for the unknown id, none for the other";
  EXPECT_TRUE(log.contains(fmt::format("Spell {:?} has no definition with id 3; not drawn", engine::debug(stray))));
}

TEST_F(SpellLifeTest, AHitShowsTheSpellsImpactForHalfASecond) {
  r_.go(AppState::Connected);
  // No spell entity is spawned here: the event alone carries the name, position and angle that the
  // impact needs.
  r_.world().send_event(SpellCollisionEvent{4, "Frostbolt", {100, 50}, 1.0f, 12, {}});
  r_.world().send_event(SpellCollisionEvent{5, "Whisper", {0, 0}, 0.0f, 12, {}});   // no art
  r_.world().send_event(SpellCollisionEvent{6, "frostbolt", {0, 0}, 0.0f, 12, {}}); // names are exact
  r_.app.update();
  engine::Query<engine::Entity, const ImpactSprite&> impacts(r_.world());
  // One impact from three events: Whisper has no art, and "frostbolt" does not match the
  // definition's name "Frostbolt".
  ASSERT_EQ(impacts.count(), 1u);
  const engine::Entity impact = std::get<0>(*impacts.begin());
  EXPECT_EQ(of<engine::Transform>(impact).translation, (engine::Vec3{100, 50, -6.8f}));
  EXPECT_EQ(of<engine::Transform>(impact).scale, engine::Vec3::splat(1.5f));
  EXPECT_EQ(of<Rotation>(impact).angle, 1.0f);
  EXPECT_EQ(of<ProjectileState>(impact), ProjectileState::Hit);
  EXPECT_EQ(path(of<engine::render::Sprite>(impact).image.id()), "spells/frostbolt/hit.sheet.ron#texture");
  // Without an owner the impact does not depend on a living spell; time ends it.
  EXPECT_FALSE(r_.world().has<SpellOwner>(impact));
  // The frame that made the impact counts as its first, so these three bring it to 0.4 s.
  r_.app.update(3);
  EXPECT_TRUE(r_.world().contains(impact));
  r_.app.update();  // its fifth frame: 0.5 s
  EXPECT_FALSE(r_.world().contains(impact));
}

TEST_F(SpellLifeTest, EverySpellsArtIsLoadedFromTheFirstFrameOfAMatchSoNoProjectileWaits) {
  r_.go(AppState::Connected);
  const auto& art = r_.world().resource<SpellArt>();
  // Two sheets for three definitions, as Whisper adds none. The key is the sprite folder,
  // "fireball", not the spell's name.
  ASSERT_EQ(art.sheets.size(), 2u);
  EXPECT_TRUE(art.sheets.contains("fireball"));
  EXPECT_EQ(art.clips.at("frostbolt").clips.size(), 4u);
  r_.app.update();  // the loads arrive
  // A bolt cast now is drawn in the very frame its sprite is made.
  cast(2, {0, 0, 0}, 0.0f);
  r_.app.update();
  // One spell was cast, so the first entry is its sprite.
  const engine::Entity sprite = tracker().sprites.begin()->second;
  bool drawn = false;
  // A tracked sprite is not yet a drawn one, so the draw list itself is searched.
  for (const auto& item : r_.world().resource<engine::render::DrawList>().items) drawn |= item.entity == sprite;
  EXPECT_TRUE(drawn);
}

TEST_F(SpellLifeTest, LeavingTheMatchForgetsSpritesAndSlows) {
  r_.go(AppState::Connected);
  cast(0, {0, 0, 0}, 0.0f);
  r_.app.update();
  // Added by hand, so that the clean-up has a slow to clear.
  r_.world().resource_mut<SlowEffects>()->effects.push_back(SlowEffect{});
  engine::log::CaptureSink log;
  r_.go(AppState::Disconnecting);
  EXPECT_TRUE(tracker().sprites.empty());
  EXPECT_TRUE(r_.world().resource<SlowEffects>().effects.empty());
  // The sprite entities must go too, not just the tracker's entries.
  EXPECT_EQ(r_.count<SpellOwner>(), 0u);
  EXPECT_EQ(log.count(Level::Info, "Clearing spell sprite tracker and effects"), 1u);
}

}  // namespace
}  // namespace game::render::spell
