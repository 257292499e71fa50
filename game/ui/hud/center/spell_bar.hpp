#pragma once
// The spell bar: the local player's learned spells as the central HUD draws them, kept in step with
// the replicated spellbook every frame, and the icons of every spell as GUI textures.
//
// SpellBar lists the spells in spellbook order, leaving out those without a definition or an icon;
// `selected` is the spellbook's own index (into the spellbook, not into the slots). A slot's
// cooldown comes from the spellbook entry's timer: finished, or not started (elapsed 0), is ready;
// otherwise it cools down for duration - elapsed more seconds, out of the timer's duration (the
// cooldown at the spell's level, which the sweep divides by).
//
// SpellImageCache is filled on each entry into the menu and again whenever the spell definitions
// change (the client reads them after it reaches the menu the first time). The selected spell's
// range preview of the drawn world reads SpellBar too.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/common/spellbook.hpp"
#include "core/network/local_player.hpp"
#include "core/spell/definition.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/gui/gui.hpp"
#include "game/ui/hud/widgets.hpp"

namespace game::ui::hud::center {

struct SpellSlot {
  ImTextureID icon = nullptr;
  mechanics_core::spell::SpellDefinition definition;  // as loaded: the base values
  float cooldown_remaining = 0.0f;                     // seconds
  bool is_on_cooldown = false;
  float cooldown_duration = 0.0f;  // seconds the cooldown timer runs (at the spell's level)
};

struct SpellBar {
  std::vector<SpellSlot> slots;
  std::size_t selected = 0;  // the spellbook's selected index, copied unchanged
};

struct SpellImageCache : IconCache {};

// The cooldown of a spellbook entry.
struct Cooldown {
  bool cooling = false;
  float remaining = 0.0f;
  float duration = 0.0f;
};
Cooldown cooldown_of(const mechanics_core::common::Spell& spell);

// Each frame: the slots again from the local player's spellbook.
void update_spell_bar(engine::ResMut<SpellBar> bar,
                      engine::Query<const mechanics_core::common::Spellbook&, engine::With<mechanics_core::network::LocalPlayer>> books,
                      engine::Res<mechanics_core::spell::SpellDefinitions> definitions, engine::Res<SpellImageCache> cache);

// Each frame: each slot's cooldown from the first spellbook entry of its spell.
void update_spell_cooldowns(
    engine::ResMut<SpellBar> bar,
    engine::Query<const mechanics_core::common::Spellbook&, engine::With<mechanics_core::network::LocalPlayer>> books);

// On entering the menu, and when the definitions change: "spells/<sprite>/icon.png" of every
// definition as a GUI texture, by the definition's id (a later definition of an id wins).
void setup_spell_images(engine::ResMut<engine::gui::GuiTextures> textures, engine::Res<engine::asset::AssetServer> server,
                        engine::Res<mechanics_core::spell::SpellDefinitions> definitions,
                        engine::ResMut<SpellImageCache> cache);

}  // namespace game::ui::hud::center
