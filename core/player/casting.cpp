/*
 * Applies the clients' spell selections to their spellbooks and runs down casting timers on the
 * fixed clock. Direct selections are handled before single steps, so a step read in the same run
 * counts from the spell just selected.
 */
#include "core/player/casting.hpp"

#include <algorithm>

namespace mechanics_core::player {

void update_selected_spell(engine::EventReader<network::FromClient<SpellSelect>> selects,
                           engine::EventReader<network::FromClient<SpellSelectByOne>> steps,
                           engine::Query<const Player&, common::Spellbook&> players) {
  for (const auto& select : selects.read()) {
    for (auto [player, spellbook] : players) {
      if (player.value == select.client_id) spellbook->selected = select.event.value;
    }
  }
  for (const auto& step : steps.read()) {
    for (auto [player, spellbook] : players) {
      if (player.value != step.client_id) continue;
      const uint64_t selected = spellbook.get().selected;
      if (step.event.next) {
        const uint64_t count = spellbook.get().list.size();
        const uint64_t last = count == 0 ? 0 : count - 1;
        // Stepping stops at the last spell instead of wrapping: with three spells, 1 becomes 2 and
        // 2 stays 2. The inner test keeps the largest value from overflowing to 0, and an empty
        // list gives 0.
        spellbook->selected = std::min(selected + (selected == UINT64_MAX ? 0 : 1), last);
      } else {
        spellbook->selected = selected == 0 ? 0 : selected - 1;
      }
    }
  }
}

void handle_spell_casting_state(engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
                                engine::Query<engine::Entity, PlayerState&, common::CastingTimer&> casters) {
  for (auto [entity, state, timer] : casters) {
    const PlayerState now = state.get();
    // Tested before the tick, so the timer stands still in any other state.
    if (now != PlayerState::Casting && now != PlayerState::Meditating) continue;
    if (!timer->value.tick(time->delta()).finished()) continue;
    // Meditating outlasts its timer: only Casting falls back to Idle.
    if (now == PlayerState::Casting) *state = PlayerState::Idle;
    commands.entity(entity).remove<common::CastingTimer>();
  }
}

}  // namespace mechanics_core::player
