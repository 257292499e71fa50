// Spell, melee and player sounds: which events and state changes start which sounds, where, how
// loud, and when they end.

#include <gtest/gtest.h>

#include "engine/random/random.hpp"
#include "game/audio/tests/audio_app.hpp"

namespace game::audio {
namespace {

using engine::Duration;
using engine::Entity;
using engine::Vec2;
using engine::Vec3;
using engine::audio::AudioSink;
using mechanics_core::player::Player;
using mechanics_core::player::PlayerState;
using mechanics_core::spell::SpellCastingEvent;
using mechanics_core::spell::SpellCollisionEvent;
using mechanics_core::spell::SpellMovingEvent;
using testing::AudioApp;

Duration ms(uint64_t n) { return Duration::from_millis(n); }

// The sound entities, with where they stand.
std::vector<std::pair<Entity, Vec3>> sounds_of(AudioApp& a, const std::string& path) {
  // Asking for a path again gives an equal handle, so the handle can pick out the players of that
  // file.
  const auto file = a.world().resource<engine::asset::AssetServer>().load<AudioSource>(path);  // the same asset
  std::vector<std::pair<Entity, Vec3>> out;
  for (auto [e, player, transform] :
       engine::Query<Entity, const engine::audio::AudioPlayer&, const engine::Transform&>(a.world())) {
    if (player.source == file) out.emplace_back(e, transform.translation);
  }
  return out;
}

// Writes straight to the resource the sound systems read, so no settings are needed. The music
// volume is left as it was.
void set_volumes(AudioApp& a, float master, float sfx) {
  auto audio = a.world().resource_mut<GameAudio>();
  audio->master = master;
  audio->sfx = sfx;
}

TEST(SpellSounds, CastThenFlightFollowTheSpellAndEndWithIt) {
  AudioApp a;
  const Entity spell = a.world().spawn(mechanics_core::spell::Spell{7}, engine::Transform::from_xyz(10, 20, 3));
  // The first number is the spell's id and the second its index in the definitions, where 1 is
  // Frostbolt. The event's position differs from the spell's, and the checks below show that the
  // sound ends up on the spell.
  a.world().send_event(SpellCastingEvent{7, 1, Vec2{0, 0}});
  a.step();
  auto casts = sounds_of(a, "spells/frostbolt/cast.wav");
  ASSERT_EQ(casts.size(), 1u);
  EXPECT_EQ(a.world().get<SpellEmitter>(casts[0].first)->spell_id, 7u);
  // The cache key is the definition's name and the spell's id, so two Frostbolts in flight have
  // separate entries.
  EXPECT_EQ(a.world().resource<SpellSounds>().handles.at("Frostbolt-7"),
            a.world().resource<engine::asset::AssetServer>().load<AudioSource>("spells/frostbolt/cast.wav"));

  a.world().send_event(SpellMovingEvent{7, 1, Vec2{0, 0}});
  a.step();
  auto flights = sounds_of(a, "spells/frostbolt/move.wav");
  ASSERT_EQ(flights.size(), 1u);
  // The cache's entry of that spell now holds the flight file.
  EXPECT_EQ(a.world().resource<SpellSounds>().handles.at("Frostbolt-7"),
            a.world().resource<engine::asset::AssetServer>().load<AudioSource>("spells/frostbolt/move.wav"));

  // Both sit on the spell, and follow it.
  a.world().get_mut<engine::Transform>(spell)->translation = Vec3{-50, 5, 3};
  // One step is enough to move both sounds, the older cast as well as the flight, because each
  // emitter finds its spell by id.
  a.step();
  EXPECT_EQ(sounds_of(a, "spells/frostbolt/cast.wav")[0].second, (Vec3{-50, 5, 3}));
  EXPECT_EQ(sounds_of(a, "spells/frostbolt/move.wav")[0].second, (Vec3{-50, 5, 3}));

  // The spell goes: both are stopped and removed in the next run.
  const std::size_t stops = a.output->stops().size();
  a.world().despawn(spell);
  a.step();
  EXPECT_TRUE(sounds_of(a, "spells/frostbolt/cast.wav").empty());
  EXPECT_TRUE(sounds_of(a, "spells/frostbolt/move.wav").empty());
  // Counting from the number before the despawn shows that both voices were really stopped, and
  // not just that their entities went away.
  EXPECT_EQ(a.output->stops().size(), stops + 2);
  EXPECT_TRUE(a.output->active_voices().empty());
}

TEST(SpellSounds, TheFirstDefinitionHasNoCastSoundButItsFlight) {
  AudioApp a;
  a.world().spawn(mechanics_core::spell::Spell{3}, engine::Transform::identity());
  // Index 0 is Fireball. Both events arrive in one frame, so the missing cast sound must not keep
  // the flight from starting.
  a.world().send_event(SpellCastingEvent{3, 0, Vec2{1, 2}});
  a.world().send_event(SpellMovingEvent{3, 0, Vec2{1, 2}});
  a.step();
  EXPECT_TRUE(sounds_of(a, "spells/fireball/cast.wav").empty());
  EXPECT_EQ(sounds_of(a, "spells/fireball/move.wav").size(), 1u);
}

// Mend: a definition id the client does not know (the list is read from the wire's index) starts
// nothing and breaks nothing.
TEST(SpellSounds, AnUnknownDefinitionFromTheWireIsSkipped) {
  AudioApp a;
  // Indexes 0 to 2 are used as known spells in these tests; 3 comes right after them and 1000000
  // is far beyond.
  a.world().send_event(SpellCastingEvent{1, 3, Vec2{0, 0}});
  a.world().send_event(SpellMovingEvent{2, 1000000, Vec2{0, 0}});
  a.world().send_event(SpellCastingEvent{4, 2, Vec2{0, 0}});  // a known one after them still sounds
  a.step();
  // There is no Spell entity with id 4, so the emitter is counted right after the step that starts
  // it. An emitter without its spell is removed by a later step.
  EXPECT_EQ(engine::Query<const SpellEmitter&>(a.world()).count(), 1u);
  EXPECT_TRUE(a.world().resource<SpellSounds>().handles.contains("Mend-4"));
}

TEST(SpellSounds, AnImpactPlaysWhereItHitForTwoSecondsOfGameTime) {
  AudioApp a;
  // An impact names its spell by text instead of by index. The capital B differs from the
  // Frostbolt of the cache keys, and the same folder is still found.
  a.world().send_event(SpellCollisionEvent{9, "FrostBolt", Vec2{30, -40}, 0.0f, 5, {}});
  a.step();
  auto hits = sounds_of(a, "spells/frostbolt/hit.wav");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].second, (Vec3{30, -40, 0}));
  // Impacts are cached under the file's path, with no spell id, so hits of the same kind share one
  // entry.
  EXPECT_TRUE(a.world().resource<SpellSounds>().handles.contains("spells/frostbolt/hit.wav"));
  for (int frame = 0; frame < 19; ++frame) a.step();  // its timer has run 1.9 s
  EXPECT_EQ(sounds_of(a, "spells/frostbolt/hit.wav").size(), 1u);
  // A default step is 0.1 s and the one that started the sound does not count: 19 steps make 1.9
  // s, and this one reaches the 2 s limit.
  a.step();
  EXPECT_TRUE(sounds_of(a, "spells/frostbolt/hit.wav").empty());
}

TEST(SpellSounds, NoSpellAtAllRemovesEveryEmitter) {
  AudioApp a;
  // These emitters have ids but the world holds no Spell at all. The cleanup must also run when
  // there is nothing to compare against, or the last sounds of a fight would stay.
  a.world().spawn(SpellEmitter{1}, engine::Transform::identity());
  a.world().spawn(SpellEmitter{2}, engine::Transform::identity());
  a.step();
  EXPECT_EQ(engine::Query<const SpellEmitter&>(a.world()).count(), 0u);
}

TEST(MeleeSounds, ACriticalHitSoundsTwiceInOnePlaceAPlainHitOnce) {
  AudioApp a;
  // The critical hit gives one critical sound and one plain hit, the second event one plain hit
  // more, hence the counts of 1 and 2 below.
  a.world().send_event(mechanics_core::spell::MeleeCollisionEvent{1, Vec2{5, 6}, 0.0f, true, 30});
  a.world().send_event(mechanics_core::spell::MeleeCollisionEvent{1, Vec2{-5, -6}, 0.0f, false, 10});
  a.step();
  const auto critical = sounds_of(a, "player/sounds/critical.wav");
  const auto hits = sounds_of(a, "player/sounds/hit.wav");
  ASSERT_EQ(critical.size(), 1u);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(critical[0].second, (Vec3{5, 6, 0}));
  EXPECT_EQ(hits[0].second, (Vec3{5, 6, 0}));
  // Entity indexes stand in for the order of spawning here, as no sound has been removed yet whose
  // index could be used again.
  EXPECT_LT(critical[0].first.index, hits[0].first.index) << "the critical sound is spawned first";
  EXPECT_EQ(hits[1].second, (Vec3{-5, -6, 0}));
  // They end with their timers: the hit after 0.5 s, the critical one after 0.8 s.
  for (int frame = 0; frame < 5; ++frame) a.step();
  EXPECT_TRUE(sounds_of(a, "player/sounds/hit.wav").empty());
  EXPECT_EQ(sounds_of(a, "player/sounds/critical.wav").size(), 1u);
  // Five steps of 0.1 s have reached the hit's 0.5 s. Three more reach 0.8 s, so each sound is
  // shown to end by its own timer.
  for (int frame = 0; frame < 3; ++frame) a.step();
  EXPECT_TRUE(sounds_of(a, "player/sounds/critical.wav").empty());
}

TEST(MeleeSounds, EachSwingDrawsItsOwnFile) {
  AudioApp a;
  // The scripted values replace the random ones and must stay alive until the step, where they are
  // drawn. A draw of 1 picks swing.wav and 0 picks swing2.wav; a single draw shared by the three
  // swings would give three equal files.
  engine::random::ScriptedDraws draws({1, 0, 0});
  for (int i = 0; i < 3; ++i) a.world().send_event(mechanics_core::common::MeleeSwingEvent{1, Vec2{0, 0}});
  a.step();
  EXPECT_EQ(sounds_of(a, "player/sounds/swing.wav").size(), 1u);
  EXPECT_EQ(sounds_of(a, "player/sounds/swing2.wav").size(), 2u);
}

TEST(EffectSounds, NothingStartsWhileTheEffectsVolumeIsZero) {
  // The volume is a product, so either factor alone can silence it: 0 × 0.8 and 1 × 0. Each pair
  // gets a fresh app.
  for (auto [master, sfx] : {std::pair{0.0f, 0.8f}, std::pair{1.0f, 0.0f}}) {
    AudioApp a;
    set_volumes(a, master, sfx);
    a.world().spawn(Player{1}, engine::Transform::identity(), PlayerState::Meditating);
    a.world().send_event(SpellCollisionEvent{9, "Mend", Vec2{0, 0}, 0.0f, 5, {}});
    a.world().send_event(mechanics_core::common::MeleeSwingEvent{1, Vec2{0, 0}});
    a.step();
    EXPECT_TRUE(a.output->voices().empty());
    // Nothing may be tracked either. A tracked meditation counts as already playing, so an entry
    // left here would keep the player silent once the volume is raised.
    EXPECT_TRUE(a.world().resource<ActivePlayerSounds>().sounds.empty());
  }
}

class PlayerSoundsTest : public ::testing::Test {
 protected:
  Entity spawn_player(uint64_t id, PlayerState state, Vec3 at = {}) {
    return a.world().spawn(Player{id}, engine::Transform::from_translation(at), state);
  }
  // Without a position the player goes back to the default one, so a test that cares about the
  // place has to pass it each time.
  void set_state(Entity player, PlayerState state, Vec3 at = {}) {
    *a.world().get_mut<PlayerState>(player) = state;
    a.world().get_mut<engine::Transform>(player)->translation = at;
  }
  // These count sound entities, not voices, so a sound whose file is still loading is included.
  std::size_t dashes() { return sounds_of(a, "player/sounds/dashing.wav").size(); }
  std::size_t meditations() { return sounds_of(a, "player/sounds/meditating.wav").size(); }

  AudioApp a;
};

TEST_F(PlayerSoundsTest, ADashRestartsAfterHalfASecondAndIsOnlyMovedBefore) {
  const Entity p = spawn_player(4, PlayerState::Dashing, {1, 2, 3});
  a.step();
  // The step of zero length gives the sound a frame to start in without adding to the time since
  // the dash began.
  a.step(Duration::zero());  // the file has loaded: the sound starts
  ASSERT_EQ(dashes(), 1u);
  EXPECT_EQ(sounds_of(a, "player/sounds/dashing.wav")[0].second, (Vec3{1, 2, 3}));
  // The gain is master × effects, 1 × 0.8, and is equal on both sides.
  EXPECT_EQ(a.output->voices().back().gains.front(), (engine::audio::StereoGain{0.8f, 0.8f}));  // no listener yet

  // Going through Idle makes the next Dashing a new change of state. Idle itself does not stop the
  // sound.
  set_state(p, PlayerState::Idle);
  a.step(ms(100));
  set_state(p, PlayerState::Dashing, {40, 0, 0});  // 0.3 s after the start
  a.step(ms(200));
  ASSERT_EQ(dashes(), 1u);
  EXPECT_EQ(sounds_of(a, "player/sounds/dashing.wav")[0].second, (Vec3{40, 0, 0}));
  // No stop and still one entity mean that the running sound was moved, not replaced.
  EXPECT_TRUE(a.output->stops().empty());

  set_state(p, PlayerState::Idle);
  a.step(ms(100));
  set_state(p, PlayerState::Dashing, {80, 0, 0});  // 0.6 s after the start
  // The time counts from the first start: 0.1 + 0.2 + 0.1 + 0.2 = 0.6 s, past the half second. Had
  // the repeat at 0.3 s reset it, only 0.3 s would have passed and the sound would just be moved
  // again.
  a.step(ms(200));
  a.step(Duration::zero());
  ASSERT_EQ(dashes(), 1u);
  EXPECT_EQ(sounds_of(a, "player/sounds/dashing.wav")[0].second, (Vec3{80, 0, 0}));
  // One stop and two voices in all: the old sound was ended before its replacement took over, so
  // the player never has two.
  EXPECT_EQ(a.output->stops().size(), 1u);
  EXPECT_EQ(a.output->voices().size(), 2u);
}

TEST_F(PlayerSoundsTest, MovingEndsADashOnlyAfterPointEightSeconds) {
  const Entity p = spawn_player(4, PlayerState::Dashing);
  a.step();
  set_state(p, PlayerState::Moving);
  a.step(ms(500));
  EXPECT_EQ(dashes(), 1u) << "0.5 s after: it plays on";
  EXPECT_TRUE(a.world().resource<ActivePlayerSounds>().sounds.contains("4-dashing"));
  set_state(p, PlayerState::Idle);
  a.step(ms(100));
  set_state(p, PlayerState::Moving);
  // The steps add up to 0.5 + 0.1 + 0.4 = 1 s, beyond the 0.8 s limit. Moving has to be entered
  // anew for this, as the first time it came too early and left the sound alone.
  a.step(ms(400));  // 1 s after
  EXPECT_EQ(dashes(), 0u);
  EXPECT_FALSE(a.world().resource<ActivePlayerSounds>().sounds.contains("4-dashing"));
}

TEST_F(PlayerSoundsTest, MeditationHumsOncePerStillnessAtTwiceTheEffectsVolume) {
  const Entity p = spawn_player(2, PlayerState::Meditating);
  a.step();
  a.step();
  ASSERT_EQ(meditations(), 1u);
  // Meditation is played at 2 × 0.8 = 1.6, above full volume, so the gain is not limited to 1.
  EXPECT_EQ(a.output->voices().back().gains.front(), (engine::audio::StereoGain{1.6f, 1.6f}));
  // Meditating, Idle, Meditating: still tracked, so silent.
  set_state(p, PlayerState::Idle);
  a.step();
  set_state(p, PlayerState::Meditating, {9, 9, 0});
  a.step();
  // The list holds every voice ever started, so a size of 1 rules out a second hum. The tracked
  // one was still moved to the new place.
  EXPECT_EQ(a.output->voices().size(), 1u);
  EXPECT_EQ(sounds_of(a, "player/sounds/meditating.wav")[0].second, (Vec3{9, 9, 0}));
  // Moving ends it at once; the next meditation starts a new one.
  set_state(p, PlayerState::Moving);
  // Unlike a dash, meditation has no minimum time before Moving may end it. Its entry goes too,
  // which is what lets the next one start.
  a.step();
  EXPECT_EQ(meditations(), 0u);
  set_state(p, PlayerState::Meditating);
  a.step();
  EXPECT_EQ(meditations(), 1u);
  EXPECT_EQ(a.output->voices().size(), 2u);
}

TEST_F(PlayerSoundsTest, TwoPlayersDashingAtOnceHaveASoundEach) {
  spawn_player(1, PlayerState::Dashing, {-10, 0, 0});
  spawn_player(2, PlayerState::Dashing, {10, 0, 0});
  a.step();
  EXPECT_EQ(dashes(), 2u);
  const auto& sounds = a.world().resource<ActivePlayerSounds>().sounds;
  // The key begins with the player's id; without it the second dash would be taken for a repeat of
  // the first and only move its sound.
  EXPECT_TRUE(sounds.contains("1-dashing"));
  EXPECT_TRUE(sounds.contains("2-dashing"));
}

// Mend: leaving a match stops and forgets the tracked sounds, so the same player meditating in
// the next match is heard.
TEST_F(PlayerSoundsTest, LeavingAMatchStopsAndForgetsTheTrackedSounds) {
  using mechanics_core::state::AppState;
  // The cleanup belongs to leaving a match, so the app must be in one before the sounds start.
  a.enter(AppState::Connected);
  const Entity p = spawn_player(5, PlayerState::Meditating);
  spawn_player(6, PlayerState::Dashing);
  a.step();
  a.step(Duration::zero());
  ASSERT_EQ(a.world().resource<ActivePlayerSounds>().sounds.size(), 2u);
  a.enter(AppState::Disconnecting);
  EXPECT_TRUE(a.world().resource<ActivePlayerSounds>().sounds.empty());
  EXPECT_EQ(meditations() + dashes(), 0u);
  // Both kinds are stopped, the hum and the dash, though neither player changed state.
  EXPECT_EQ(a.output->stops().size(), 2u);

  // Tracking goes by player id, not by entity. The new entity below has id 5 again, so an entry
  // kept from the first match would make its meditation silent.
  a.world().despawn(p);
  a.enter(AppState::Menu);
  a.enter(AppState::Connected);
  spawn_player(5, PlayerState::Meditating);
  a.step();
  EXPECT_EQ(meditations(), 1u);
}

}  // namespace
}  // namespace game::audio
