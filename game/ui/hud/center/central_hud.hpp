#pragma once
// The central HUD at the bottom centre of the screen: the stamina gauge, the health and mana bars
// with their values, and the four spell slots with icons, the selected slot, cooldown shade and
// sweep with the seconds left, the warning tint when mana is short, the key that selects each
// slot and, on hover, the spell's tooltip.
//
// The area is 410 points wide in all (its frame's margin of 12 included), its top-left corner at
// ((width - 410) / 2, height - 140); the slots' keys come from the key bindings of the settings
// ("spell_1" .. "spell_4", "Q" "E" "C" "X" without them) through format_keybind.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/common/pool.hpp"
#include "core/network/local_player.hpp"
#include "core/player/components.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/fluent/localization.hpp"
#include "engine/gui/gui.hpp"
#include "game/settings/settings.hpp"
#include "game/ui/hud/center/spell_bar.hpp"
#include "game/ui/hud/widgets.hpp"

namespace game::ui::hud::center {

using themes::tovrin::ThemePalette;

// The colours of the central HUD.
struct CentralHudColours {
  static constexpr Color32 health = Color32::rgb(200, 50, 50);
  static constexpr Color32 mana = Color32::rgb(40, 100, 200);
  static constexpr Color32 stamina = ThemePalette::peru;
  static constexpr Color32 cooldown_sweep = Color32::rgba_premultiplied(0, 0, 0, 200);
  static constexpr Color32 cooling_tint = Color32::rgb(80, 80, 80);
  static constexpr Color32 low_mana_tint = Color32::rgb(100, 100, 255);
  static Color32 panel_fill() { return ThemePalette::shadow_black.gamma_multiply(0.9f); }      // (18, 11, 7, 216)
  static Color32 panel_outline() { return ThemePalette::gold.linear_multiply(0.5f); }           // (155, 128, 38, 128)
  static Color32 key_badge() { return ThemePalette::shadow_black.gamma_multiply(0.8f); }        // (16, 10, 6, 192)
  // (0, 50, 100) at alpha 180, premultiplied through linear light as the GUI does: (0, 41, 85, 180)
  static Color32 cooldown_shade() { return Color32::rgb(0, 50, 100).linear_multiply(180.0f / 255.0f); }
  static Color32 empty_slot_outline() { return ThemePalette::gold.linear_multiply(0.2f); }      // (102, 83, 21, 51)
  static Color32 empty_key_label() { return ThemePalette::beige.linear_multiply(0.6f); }        // (195, 195, 175, 153)
};

inline constexpr float kCentralHudWidth = 410.0f;
inline constexpr float kCentralHudFromBottom = 140.0f;

// The short label of a bound key: one character as it is, "Space", the modifiers as "L-ALT",
// "R-SHIFT", "L-CTRL" ..., the mouse buttons as "Mouse1" .. "Mouse3", any other name cut to its
// first four characters.
std::string format_keybind(std::string_view key_name);

// A pool's bar label: "current/max".
std::string pool_label(const mechanics_core::common::Pool& pool);

// The labels of the four slots' keys.
std::array<std::string, 4> spell_key_labels(const settings::Settings* settings);

// One horizontal bar: background, inside outline, the filled share value / maximum (a maximum of
// 0 fills it when the value is above 0), its upper half lit, and the label centred in white.
void draw_resource_bar(const engine::gui::GuiContext& gui, Color32 colour, Color32 background, std::string_view label,
                       float value, float maximum, float width, float height);

// The stamina gauge, 24 x 35, filling from the bottom.
void draw_vertical_stamina_bar(const mechanics_core::common::Stamina& stamina);

// One filled slot (named "spell-slot-<index>" for tests), with its tooltip while hovered.
void draw_spell_slot(const engine::gui::GuiContext& gui, int index, const SpellSlot& slot, std::string_view key_label,
                     bool selected, uint32_t current_mana, const engine::fluent::Localization& l10n);

// A slot without a spell.
void draw_empty_spell_slot(const engine::gui::GuiContext& gui, int index, std::string_view key_label);

// The spell's tooltip: name, description, mana cost, cooldown and whether it can be cast.
void spell_tooltip(const engine::gui::GuiContext& gui, const engine::fluent::Localization& l10n, const SpellSlot& slot,
                   uint32_t current_mana);

void render_central_hud(
    engine::Res<engine::gui::GuiContext> gui, engine::Res<SpellBar> bar,
    engine::Query<const mechanics_core::player::PlayerName&, const mechanics_core::common::Mana&,
                  const mechanics_core::common::Health&, const mechanics_core::common::Stamina&,
                  engine::With<mechanics_core::network::LocalPlayer>>
        players,
    std::optional<engine::Res<settings::PersistedSettings>> settings, engine::Res<engine::fluent::Localization> l10n);

}  // namespace game::ui::hud::center
