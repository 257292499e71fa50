#pragma once
// The spell learning window: the spells the local player knows (to upgrade, up to level 5) beside
// those he does not know yet (to learn, while fewer than four are known), the unspent skill
// points, and a reset of the whole spellbook. Every action is a SpellLearnRequest; the window
// follows what the server answers (SpellLearnResponse) and replicates (Spellbook, SkillPoints).
//
// It opens by itself when the round enters Learn and closes when Learn ends; L (while nobody is
// typing in the chat) and the "(L) Spellbook" button at the lower right flip it. The lists are
// rebuilt whenever the local player's spellbook or skill points change.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/common/spellbook.hpp"
#include "core/network/local_player.hpp"
#include "core/player/components.hpp"
#include "core/spell/definition.hpp"
#include "core/spell/events.hpp"
#include "core/state/game_state.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/fluent/localization.hpp"
#include "engine/gui/gui.hpp"
#include "engine/input/devices.hpp"
#include "game/ui/hud/center/spell_bar.hpp"

namespace game::ui::hud::learn {

inline constexpr std::size_t kMaxKnownSpells = 4;
inline constexpr uint32_t kMaxUpgradeLevel = 5;

struct SpellLearnUI {
  bool is_open = false;
  uint32_t available_points = 0;
  mechanics_core::common::Spellbook spellbook;
  std::vector<std::pair<mechanics_core::spell::SpellDefinition, uint32_t>> known_spells;  // with their levels
  std::vector<mechanics_core::spell::SpellDefinition> available_spells;
};

// The lists from a spellbook: known spells (definition order, with the spellbook's level) and
// the others.
void rebuild_lists(SpellLearnUI& ui, const mechanics_core::common::Spellbook& book, uint32_t points,
                   const mechanics_core::spell::SpellDefinitions& definitions);

// Each frame: the "(L) Spellbook" button.
void learn_button(engine::Res<engine::gui::GuiContext> gui, engine::ResMut<SpellLearnUI> ui,
                  engine::Res<engine::fluent::Localization> l10n);

// Each frame: L flips the window.
void toggle_spell_learn_ui(engine::Res<engine::input::ButtonInput<engine::input::KeyCode>> keys,
                           engine::ResMut<SpellLearnUI> ui);

// Each frame: the lists again when the local player's spellbook or skill points changed, when a
// player became the local one, or when the spell definitions changed.
void update_spell_learn_ui_data(
    engine::Query<const mechanics_core::common::Spellbook&, const mechanics_core::player::SkillPoints&,
                  engine::With<mechanics_core::network::LocalPlayer>,
                  engine::Or<engine::Changed<mechanics_core::common::Spellbook>,
                             engine::Changed<mechanics_core::player::SkillPoints>,
                             engine::Added<mechanics_core::network::LocalPlayer>>>
        changed,
    engine::Query<const mechanics_core::common::Spellbook&, const mechanics_core::player::SkillPoints&,
                  engine::With<mechanics_core::network::LocalPlayer>>
        players,
    engine::Res<mechanics_core::spell::SpellDefinitions> definitions, engine::ResMut<SpellLearnUI> ui);

// Each frame while open: the window.
void render_spell_learn_ui(engine::Res<engine::gui::GuiContext> gui, engine::ResMut<SpellLearnUI> ui,
                           engine::EventWriter<mechanics_core::spell::SpellLearnRequest> requests,
                           engine::Res<center::SpellImageCache> images, engine::Res<engine::fluent::Localization> l10n);

// Each frame: the server's answers.
void handle_spell_learn_responses(
    engine::EventReader<mechanics_core::spell::SpellLearnResponse> responses,
    engine::Query<mechanics_core::common::Spellbook&, engine::With<mechanics_core::network::LocalPlayer>> players,
    engine::ResMut<SpellLearnUI> ui);

// On entering and leaving the round's Learn phase.
void auto_open_spell_ui_on_phase_change(engine::ResMut<SpellLearnUI> ui);
void auto_close_spell_ui_on_phase_change(engine::ResMut<SpellLearnUI> ui);

struct SpellLearnPlugin {
  void build(engine::App& app);
};

}  // namespace game::ui::hud::learn
