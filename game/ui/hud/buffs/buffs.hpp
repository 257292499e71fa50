#pragma once
// The active buffs: a row of round icons above the central HUD, one per buff in force on the local
// player (in pickup order), each with a dark pie growing clockwise from twelve o'clock over the
// share of its time that has passed, and a tooltip with its name, description and time left.
//
// The row's left edge is at (width - 400) / 2, 35 points above the central HUD's top (height - 150);
// nothing limits its length. Buffs whose effects are not applied yet, or without a definition or
// an icon, are left out.

#include <string>

#include "core/buff/components.hpp"
#include "core/buff/definition.hpp"
#include "core/network/local_player.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/fluent/localization.hpp"
#include "engine/gui/gui.hpp"
#include "game/ui/hud/widgets.hpp"

namespace game::ui::hud::buffs {

struct BuffImageCache : IconCache {};

inline constexpr float kCell = 35.0f;
inline constexpr float kRowWidth = 400.0f;
inline constexpr float kRowFromBottom = 150.0f;

// On entering the menu, and when the definitions change: "buffs/<sprite>/icon.png" of every
// definition as a GUI texture, by id.
void setup(engine::ResMut<engine::gui::GuiTextures> textures, engine::Res<engine::asset::AssetServer> server,
           engine::Res<mechanics_core::buff::BuffDefinitions> definitions, engine::ResMut<BuffImageCache> cache);

// Each frame: the row ("buff-<def id>" cells for tests).
void display_active(
    engine::Res<engine::gui::GuiContext> gui,
    engine::Query<const mechanics_core::buff::ActiveBuffs&, engine::With<mechanics_core::network::LocalPlayer>> players,
    engine::Res<mechanics_core::buff::BuffDefinitions> definitions, engine::Res<BuffImageCache> cache,
    engine::Res<engine::fluent::Localization> l10n);

// The Fluent key of a buff's texts: "buff-" and its sprite name in lower case.
std::string buff_text_key(std::string_view sprite);

struct BuffsPlugin {
  void build(engine::App& app);
};

}  // namespace game::ui::hud::buffs
