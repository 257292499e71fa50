/*
 * Builds a thinker with its scorers for each new actor, then lets it compare scores every frame
 * and start, repeat, cancel or replace one action at a time. The thinker remembers the action's
 * entity and choice index, while the action's progress lives in its ActionState, which the action
 * systems share with run_thinkers. Entities are spawned and despawned through Commands, so such
 * changes show only once these are applied. Parts whose actor has vanished are removed in a
 * separate clean-up.
 */
#include "engine/ai/ai.hpp"

#include <vector>

#include "engine/log/log.hpp"

namespace engine::ai {

namespace {

inline constexpr log::Logger logger{"engine::ai"};

// Spawns the action of `slot` for `actor`, requested, as a child of the actor.
Entity spawn_action(Commands& commands, Entity actor, const Thinker::Slot& slot) {
  EntityCommands action = commands.spawn(Actor{actor}, ActionState::Requested);
  slot.action.insert_into(action);
  action.set_parent(actor);
  return action.id();
}

// `Cancelled` is not finished: the action may still be winding down, and replacing it now would
// cut that short.
bool finished(ActionState state) {
  return state == ActionState::Init || state == ActionState::Success || state == ActionState::Failure;
}

}  // namespace

void attach_thinkers(Commands commands, Query<Entity, const ThinkerBuilder&, Without<HasThinker>> actors) {
  for (auto [actor, builder] : actors) {
    // Label, picker and actions are copied, so changing the builder later does not alter a thinker
    // already built.
    Thinker thinker{builder.label(), builder.first_to_score(), {}, std::nullopt};
    for (const Choice& choice : builder.choices()) {
      EntityCommands scorer = commands.spawn(Actor{actor}, Score{});
      choice.scorer.insert_into(scorer);
      scorer.set_parent(actor);
      // Slots keep the builder's order; their index is what the picker returns and `Current`
      // stores.
      thinker.choices.push_back({scorer.id(), choice.action});
    }
    logger.debug("Thinker {} built for {} with {} choices", thinker.label, actor, thinker.choices.size());
    const Entity thinker_entity = commands.spawn(Actor{actor}, std::move(thinker)).set_parent(actor).id();
    commands.entity(actor).insert(HasThinker{thinker_entity});
  }
}

void run_thinkers(Commands commands, Query<Entity, const Actor&, Thinker&> thinkers, Query<const Score&> scores,
                  Query<ActionState&> actions) {
  std::vector<float> values;
  for (auto [entity, actor, thinker_mut] : thinkers) {
    // Bookkeeping only: nothing reads a thinker's change ticks.
    Thinker& thinker = thinker_mut.bypass_change_detection();
    values.clear();
    for (const Thinker::Slot& slot : thinker.choices) {
      const Score* score = scores.get(slot.scorer);
      // A missing scorer counts as 0 instead of being skipped, which keeps values and choices
      // aligned by index.
      values.push_back(score ? score->get() : 0.0f);
    }
    const std::optional<std::size_t> picked = thinker.picker.pick(values);

    // An action despawned by someone else is no current action any more.
    std::optional<Mut<ActionState>> current;
    if (thinker.current) {
      current = actions.get(thinker.current->action);
      if (!current) thinker.current.reset();
    }
    // Comes after the check above, so a vanished action is forgotten even when nothing is picked.
    if (!picked) continue;

    const Thinker::Slot& slot = thinker.choices[*picked];
    if (!thinker.current) {
      logger.trace("Thinker {} picked {}", thinker.label, slot.action.label());
      thinker.current = Thinker::Current{spawn_action(commands, actor.value, slot), *picked};
      continue;
    }
    const ActionState state = current->get();
    if (thinker.current->choice == *picked) {
      if (finished(state)) **current = ActionState::Requested;
      continue;
    }
    // With a threshold of 0.6 and scores 0.7 and 0.9, choice 0 is picked while action 1 executes:
    // action 1 is cancelled now, and choice 0 is spawned in a later frame, if still picked once
    // action 1 has finished.
    if (state == ActionState::Requested || state == ActionState::Executing) {
      **current = ActionState::Cancelled;
    } else if (finished(state)) {
      logger.trace("Thinker {} switches to {}", thinker.label, slot.action.label());
      commands.entity(thinker.current->action).despawn_recursive();
      thinker.current = Thinker::Current{spawn_action(commands, actor.value, slot), *picked};
    }
    // Cancelled: wait until the action has finished.
  }
}

void clean_up_orphans(Commands commands, Query<Entity, const Actor&> parts, Query<Entity> everything) {
  for (auto [entity, actor] : parts) {
    // Scorers and actions are children of the actor, not of the thinker, so each part is checked
    // by itself.
    if (!everything.contains(actor.value)) commands.entity(entity).despawn_recursive();
  }
}

void Plugin::build(App& app) const {
  app.add_systems(phases, system(attach_thinkers), system(run_thinkers).after(attach_thinkers));
  app.add_systems(cleanup, clean_up_orphans);
}

}  // namespace engine::ai
