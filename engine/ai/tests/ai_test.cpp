// The utility AI: building thinkers, first-to-score picking, requesting, re-requesting and
// cancelling actions, and the clean-up of an actor's parts.

#include "engine/ai/ai.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace engine::ai {
namespace {

// What the test wants each choice of an actor to score.
struct Wanted {
  std::array<float, 2> scores{};
};

// Scorer: reads its actor's wanted score for choice `index`.
struct Rated {
  std::size_t index = 0;
};

struct Walk {};
struct Swing {};

void rate(Query<const Actor&, Score&, const Rated&> scorers, Query<const Wanted&> wanted) {
  for (auto [actor, score, rated] : scorers) {
    const Wanted* w = wanted.get(actor.value);
    score->set(w ? w->scores[rated.index] : 0.0f);
  }
}

class AiTest : public ::testing::Test {
 protected:
  AiTest() {
    app.insert_resource(TimeUpdateStrategy::manual(Duration::from_millis(10)));
    app.add_plugins(Plugin{});
    app.add_systems(PreUpdate, scorers(rate));
  }

  Entity spawn_actor(float walk, float swing) {
    return app.world().spawn(Wanted{{walk, swing}},
                             ThinkerBuilder("wolf-1")
                                 .picker(FirstToScore{0.6f})
                                 .when(Builder::of("Rated", Rated{0}), Builder::of("Walk", Walk{}))
                                 .when(Builder::of("Rated", Rated{1}), Builder::of("Swing", Swing{})));
  }
  void want(Entity actor, float walk, float swing) { app.world().get_mut<Wanted>(actor)->scores = {walk, swing}; }

  // The actions of the actor, in spawn order.
  std::vector<Entity> actions_of(Entity actor) {
    std::vector<Entity> out;
    for (Entity e : app.world().entities()) {
      const Actor* a = app.world().get<Actor>(e);
      if (a && a->value == actor && app.world().has<ActionState>(e)) out.push_back(e);
    }
    return out;
  }
  Entity only_action(Entity actor) {
    const std::vector<Entity> all = actions_of(actor);
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? Entity::null() : all.front();
  }
  ActionState state(Entity action) { return *app.world().get<ActionState>(action); }
  void set_state(Entity action, ActionState s) { *app.world().get_mut<ActionState>(action) = s; }

  App app;
};

TEST(AiScore, StaysWithinZeroAndOne) {
  EXPECT_EQ(Score(1.5f).get(), 1.0f);
  EXPECT_EQ(Score(-0.5f).get(), 0.0f);
  EXPECT_EQ(Score(0.25f).get(), 0.25f);
  EXPECT_EQ(Score(std::numeric_limits<float>::quiet_NaN()).get(), 0.0f);
}

TEST(AiPicker, TakesTheFirstChoiceThatReachesTheThresholdInclusive) {
  const FirstToScore picker{0.6f};
  struct Case {
    std::vector<float> scores;
    std::optional<std::size_t> picked;
  };
  const Case cases[] = {
      {{0.9f, 1.0f}, 0},  // the first one wins even against a higher later one
      {{0.59f, 0.6f}, 1},  // the threshold itself counts
      {{0.6f, 0.0f}, 0},
      {{0.1f, 0.2f}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(picker.pick(c.scores), c.picked);
}

TEST_F(AiTest, BuildsOneThinkerAndOneScorerPerChoiceAsChildrenOfTheActor) {
  const Entity actor = spawn_actor(0.0f, 0.0f);
  app.update();
  const HasThinker* has = app.world().get<HasThinker>(actor);
  ASSERT_NE(has, nullptr);
  const Thinker* thinker = app.world().get<Thinker>(has->value);
  ASSERT_NE(thinker, nullptr);
  EXPECT_EQ(thinker->label, "wolf-1");
  ASSERT_EQ(thinker->choices.size(), 2u);
  const Children* children = app.world().get<Children>(actor);
  ASSERT_NE(children, nullptr);
  EXPECT_TRUE(children->contains(has->value));
  for (const Thinker::Slot& slot : thinker->choices) {
    EXPECT_TRUE(children->contains(slot.scorer));
    EXPECT_EQ(app.world().get<Actor>(slot.scorer)->value, actor);
    EXPECT_TRUE(app.world().has<Rated>(slot.scorer));
  }
  EXPECT_EQ(thinker->choices[0].action.label(), "Walk");

  // Nothing reaches the threshold: no action.
  app.update(3);
  EXPECT_TRUE(actions_of(actor).empty());
  EXPECT_EQ(app.world().get<HasThinker>(actor)->value, has->value);  // built once
}

TEST_F(AiTest, APickedChoiceSpawnsItsActionRequestedAndReRequestsItOnceFinished) {
  const Entity actor = spawn_actor(0.0f, 0.6f);
  app.update(2);  // built, then scored and picked
  const Entity swing = only_action(actor);
  EXPECT_TRUE(app.world().has<Swing>(swing));
  EXPECT_EQ(state(swing), ActionState::Requested);
  EXPECT_TRUE(app.world().get<Children>(actor)->contains(swing));

  // Running and cancelled actions of the same choice are left as they are.
  for (ActionState kept : {ActionState::Requested, ActionState::Executing, ActionState::Cancelled}) {
    set_state(swing, kept);
    app.update();
    EXPECT_EQ(state(swing), kept);
  }
  // A finished one is requested again: the same entity.
  for (ActionState done : {ActionState::Init, ActionState::Success, ActionState::Failure}) {
    set_state(swing, done);
    app.update();
    EXPECT_EQ(only_action(actor), swing);
    EXPECT_EQ(state(swing), ActionState::Requested);
  }

  // Nothing picked: the current action is left alone, whatever its state.
  want(actor, 0.0f, 0.0f);
  set_state(swing, ActionState::Success);
  app.update(2);
  EXPECT_EQ(only_action(actor), swing);
  EXPECT_EQ(state(swing), ActionState::Success);
}

TEST_F(AiTest, AnotherChoiceCancelsTheRunningActionAndReplacesItOnceItHasFinished) {
  const Entity actor = spawn_actor(0.0f, 0.9f);
  app.update(2);
  const Entity swing = only_action(actor);
  set_state(swing, ActionState::Executing);

  // Walk now comes first: the swing is cancelled, and waited for while it stays cancelled.
  want(actor, 0.7f, 0.9f);
  app.update();
  EXPECT_EQ(state(swing), ActionState::Cancelled);
  app.update(2);
  EXPECT_EQ(only_action(actor), swing);
  EXPECT_EQ(state(swing), ActionState::Cancelled);

  // It fails: it goes, the walk comes, requested.
  set_state(swing, ActionState::Failure);
  app.update();
  const Entity walk = only_action(actor);
  EXPECT_NE(walk, swing);
  EXPECT_FALSE(app.world().contains(swing));
  EXPECT_TRUE(app.world().has<Walk>(walk));
  EXPECT_EQ(state(walk), ActionState::Requested);

  // A requested action is cancelled just the same; one that finished is replaced at once.
  want(actor, 0.0f, 0.9f);
  app.update();
  EXPECT_EQ(state(walk), ActionState::Cancelled);
  set_state(walk, ActionState::Success);
  app.update();
  const Entity swing_again = only_action(actor);
  EXPECT_TRUE(app.world().has<Swing>(swing_again));
  EXPECT_EQ(state(swing_again), ActionState::Requested);
}

TEST_F(AiTest, AnActionDespawnedElsewhereIsReplacedByTheNextPick) {
  const Entity actor = spawn_actor(0.8f, 0.0f);
  app.update(2);
  const Entity walk = only_action(actor);
  app.world().despawn(walk);
  app.update();
  const Entity next = only_action(actor);
  EXPECT_NE(next, walk);
  EXPECT_EQ(state(next), ActionState::Requested);
}

TEST_F(AiTest, TheCleanUpRemovesTheThinkerScorersAndActionsOfAGoneActor) {
  const Entity gone = spawn_actor(0.8f, 0.0f);
  const Entity kept = spawn_actor(0.8f, 0.0f);
  app.update(2);
  ASSERT_EQ(actions_of(gone).size(), 1u);
  // Despawned without its children, as a plain despawn leaves them.
  app.world().despawn(gone);
  app.update();
  for (Entity e : app.world().entities()) {
    const Actor* a = app.world().get<Actor>(e);
    if (a) {
      EXPECT_NE(a->value, gone) << "a part of the gone actor is left";
    }
  }
  EXPECT_EQ(actions_of(kept).size(), 1u);
  EXPECT_TRUE(app.world().has<HasThinker>(kept));
}

}  // namespace
}  // namespace engine::ai
