#pragma once
// A small utility AI: each actor has a thinker with ordered choices of (scorer, action). Every
// frame the scorers rate the actor's situation between 0 and 1, the thinker picks the first choice
// whose score reaches its threshold, and the picked action runs. Thinker, scorers and actions are
// entities of their own, children of the actor, each carrying `Actor`.
//
//   commands.entity(monster).insert(ai::ThinkerBuilder("Wolf-7")
//                                       .picker(ai::FirstToScore{0.6f})
//                                       .when(ai::Builder::of("PlayerInRange", PlayerInRange{...}),
//                                             ai::Builder::of("ChasePlayer", ChasePlayer{})));
//
//   void my_scorer(Query<const Actor&, Score&, const PlayerInRange&> scorers) { ... score->set(0.8f); }
//   void my_action(Query<const Actor&, ActionState&, const ChasePlayer&> actions) { ... }
//   app.add_systems(PreUpdate, ai::scorers(my_scorer), ai::actions(my_action));
//
// The thinker's rules, per frame, after the scorers and before the actions:
// - nothing picked: the current action is left alone;
// - the picked choice has no current action: its action is spawned `Requested`;
// - the picked choice is the current one: an action that is `Init`, `Success` or `Failure` is
//   requested again;
// - another choice is picked: a `Requested` or `Executing` current action is set `Cancelled`;
//   once it has finished (`Init`, `Success` or `Failure`) it is despawned and the new choice's
//   action spawned `Requested`. A `Cancelled` action is waited for.
// Actions move themselves on from `Requested` (to `Executing`, `Success`, `Failure`, ...); a
// `Cancelled` action should end in `Failure` or `Success`.
//
// Spawned entities appear when the schedule's commands apply: an action spawned in one frame is
// first run in the next.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/reflect/reflect.hpp"

namespace engine::ai {

// The entity whose behaviour this thinker, scorer or action is.
using Actor = reflect::Newtype<"Actor", Entity>;

// A scorer's value, always within [0, 1].
class Score {
 public:
  Score() = default;
  explicit Score(float value) { set(value); }

  // Clamped into [0, 1]; not a number counts as 0.
  void set(float value) {
    if (!(value > 0.0f)) {
      value_ = 0.0f;
    } else {
      value_ = value < 1.0f ? value : 1.0f;
    }
  }
  float get() const { return value_; }

  bool operator==(const Score&) const = default;

  static constexpr std::string_view type_name = "Score";
  static constexpr auto shape = reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{reflect::field("0", &Score::value_)}; }

 private:
  float value_ = 0.0f;
};

// The life of an action, in this order.
enum class ActionState : uint8_t { Init, Requested, Executing, Cancelled, Success, Failure };

constexpr auto describe(ActionState) {
  using enum ActionState;
  return reflect::enumeration<ActionState>("ActionState", {{"Init", Init},
                                                           {"Requested", Requested},
                                                           {"Executing", Executing},
                                                           {"Cancelled", Cancelled},
                                                           {"Success", Success},
                                                           {"Failure", Failure}});
}

// How a scorer or an action entity is made: a label and the component it carries.
class Builder {
 public:
  template <Component C>
  static Builder of(std::string label, C component) {
    Builder b;
    b.label_ = std::move(label);
    b.insert_ = [component = std::move(component)](EntityCommands& entity) { entity.insert(component); };
    return b;
  }

  const std::string& label() const { return label_; }
  void insert_into(EntityCommands& entity) const {
    if (insert_) insert_(entity);
  }

 private:
  std::string label_;
  std::function<void(EntityCommands&)> insert_;
};

// The picker: the first choice, in order, whose score is at least the threshold.
struct FirstToScore {
  float threshold = 0.0f;

  // The index of the picked choice; none when no score reaches the threshold.
  template <class Scores>
  std::optional<std::size_t> pick(const Scores& scores) const {
    std::size_t i = 0;
    for (float score : scores) {
      if (score >= threshold) return i;
      ++i;
    }
    return std::nullopt;
  }

  bool operator==(const FirstToScore&) const = default;

  static constexpr std::string_view type_name = "FirstToScore";
  static constexpr auto fields() { return std::tuple{reflect::field("threshold", &FirstToScore::threshold)}; }
};

struct Choice {
  Builder scorer;
  Builder action;
};

// Component of an actor: the thinker it gets. The thinker is built once, at the first frame after
// the builder was inserted.
class ThinkerBuilder {
 public:
  explicit ThinkerBuilder(std::string label = {}) : label_(std::move(label)) {}

  ThinkerBuilder& picker(FirstToScore picker) {
    picker_ = picker;
    return *this;
  }
  // Appends a choice; choices are scored in the order they were added.
  ThinkerBuilder& when(Builder scorer, Builder action) {
    choices_.push_back({std::move(scorer), std::move(action)});
    return *this;
  }

  const std::string& label() const { return label_; }
  const FirstToScore& first_to_score() const { return picker_; }
  const std::vector<Choice>& choices() const { return choices_; }

 private:
  std::string label_;
  FirstToScore picker_;
  std::vector<Choice> choices_;
};

// Component of a thinker entity.
struct Thinker {
  struct Slot {
    Entity scorer;
    Builder action;
  };
  struct Current {
    Entity action;
    std::size_t choice = 0;
  };

  std::string label;
  FirstToScore picker;
  std::vector<Slot> choices;
  std::optional<Current> current;
};

// Component of an actor: its thinker entity, once built.
using HasThinker = reflect::Newtype<"HasThinker", Entity>;

// ---- Systems ---------------------------------------------------------------------------------

// Builds the thinker of every actor that has a ThinkerBuilder and no thinker yet: one thinker
// entity and one scorer entity per choice (Score 0), all children of the actor.
void attach_thinkers(Commands commands, Query<Entity, const ThinkerBuilder&, Without<HasThinker>> actors);

// Picks and drives each thinker's current action by the rules at the top of this file.
void run_thinkers(Commands commands, Query<Entity, const Actor&, Thinker&> thinkers, Query<const Score&> scores,
                  Query<ActionState&> actions);

// Despawns thinkers, scorers and actions whose actor is gone, with their children.
void clean_up_orphans(Commands commands, Query<Entity, const Actor&> parts, Query<Entity> everything);

// ---- Placing systems in the phases -----------------------------------------------------------

// Scorer systems: after the thinkers are built, before they pick.
template <class... S>
SystemConfigs scorers(S&&... systems) {
  return group(std::forward<S>(systems)...).after(attach_thinkers).before(run_thinkers);
}
// Action systems: after the thinkers picked.
template <class... S>
SystemConfigs actions(S&&... systems) {
  return group(std::forward<S>(systems)...).after(run_thinkers);
}

// The framework: building and running the thinkers in `phases` (the actors' scorer and action
// systems go there too, see scorers() and actions()), and the clean-up in `cleanup`.
struct Plugin {
  ScheduleLabel phases = PreUpdate;
  ScheduleLabel cleanup = Last;

  void build(App& app) const;
};

}  // namespace engine::ai
