#pragma once
// The attributes panel: a fixed panel at the bottom, left of centre, with the local player's eight
// attributes in two columns (name with a tooltip, a plus button while points are unspent, the
// value) and an orb with the unspent points. A plus click sends one AttributeUpgradeRequest for
// its attribute; each AttributeUpgradeResponse is applied to the local player at once (a refusal
// puts back only the points the server counts) and to the panel's copy.
//
// The rows follow the fields of Attributes (agility before precision); each sends the
// AttributeType of its own name.

#include <array>
#include <cstdint>
#include <string_view>

#include "core/common/attributes.hpp"
#include "core/network/local_player.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/fluent/localization.hpp"
#include "engine/gui/gui.hpp"

namespace game::ui::hud::attributes {

struct AttributeUpgradeUI {
  mechanics_core::common::Attributes attributes;
  uint32_t available_points = 0;
};

// One row of the panel.
struct AttributeRow {
  std::string_view name_key;
  std::string_view tooltip_key;
  uint32_t mechanics_core::common::Attributes::*field;
  mechanics_core::common::AttributeType type;
};
// The eight rows: column 1 then column 2, top to bottom.
const std::array<AttributeRow, 8>& attribute_rows();

// A value at least two characters wide (" 7", "12", "123").
std::string two_wide(uint32_t value);

// Each frame: the panel's copy from the one local player.
void update_attribute_ui_data(
    engine::Query<const mechanics_core::common::Attributes&, const mechanics_core::player::AttributePoints&,
                  engine::With<mechanics_core::network::LocalPlayer>>
        players,
    engine::ResMut<AttributeUpgradeUI> ui);

// On entering Connected: the same copy, logged.
void force_sync_attribute_points(
    engine::Query<const mechanics_core::common::Attributes&, const mechanics_core::player::AttributePoints&,
                  engine::With<mechanics_core::network::LocalPlayer>>
        players,
    engine::ResMut<AttributeUpgradeUI> ui);

// Each frame: every response, applied.
void handle_attribute_upgrade_responses(
    engine::EventReader<mechanics_core::player::AttributeUpgradeResponse> responses,
    engine::Query<mechanics_core::common::Attributes&, mechanics_core::player::AttributePoints&,
                  engine::With<mechanics_core::network::LocalPlayer>>
        players,
    engine::ResMut<AttributeUpgradeUI> ui);

// Each frame: the panel.
void render_attribute_upgrade_ui(
    engine::Res<engine::gui::GuiContext> gui, engine::Res<AttributeUpgradeUI> ui,
    engine::EventWriter<mechanics_core::player::AttributeUpgradeRequest> requests,
    engine::Query<const mechanics_core::player::AttributePoints&, engine::With<mechanics_core::network::LocalPlayer>>
        players,
    engine::Res<engine::fluent::Localization> l10n);

// The orb with the unspent points and its caption, at the cursor.
void draw_attribute_orb(const engine::gui::GuiContext& gui, uint32_t points, const engine::fluent::Localization& l10n);

struct AttributesPlugin {
  void build(engine::App& app);
};

}  // namespace game::ui::hud::attributes
