#pragma once
// The stats panel: a "> Stats" button at the lower right of the screen opens and closes a small
// window with the local player's ten combat stats and the regeneration of his three pools, read
// every frame (values as stored, right-aligned in a 240-point column). The window is movable and
// has a close button; nothing else opens or closes it, and it keeps its state while hidden.

#include <array>
#include <cstdint>
#include <string_view>

#include "core/common/pool.hpp"
#include "core/common/stats.hpp"
#include "core/network/local_player.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/fluent/localization.hpp"
#include "engine/gui/gui.hpp"

namespace game::ui::hud::stats {

struct StatsState {
  bool is_open = false;
};

inline constexpr float kColumnWidth = 240.0f;

// Each frame: the button at the lower right (named "stats-button" for tests) flips is_open.
void stats_button(engine::Res<engine::gui::GuiContext> gui, engine::ResMut<StatsState> state,
                  engine::Res<engine::fluent::Localization> l10n);

// Each frame while open: the window ("stats-window", its close button "stats-close").
void stats_ui(engine::Res<engine::gui::GuiContext> gui,
              engine::Query<const mechanics_core::common::Stats&, const mechanics_core::common::Health&,
                            const mechanics_core::common::Mana&, const mechanics_core::common::Stamina&,
                            engine::With<mechanics_core::network::LocalPlayer>>
                  players,
              engine::ResMut<StatsState> state, engine::Res<engine::fluent::Localization> l10n);

// The rows' Fluent keys and values, in the window's order.
struct StatRow {
  std::string_view key;
  uint32_t value = 0;
  bool operator==(const StatRow&) const = default;
};
std::array<StatRow, 10> combat_rows(const mechanics_core::common::Stats& stats);
std::array<StatRow, 3> regeneration_rows(const mechanics_core::common::Health& health, const mechanics_core::common::Mana& mana,
                                         const mechanics_core::common::Stamina& stamina);

// One row: the label at the left, the value at the right edge of the column.
void stat_row_u32(const engine::gui::GuiContext& gui, std::string_view label, uint32_t value);

struct StatsPlugin {
  void build(engine::App& app);
};

}  // namespace game::ui::hud::stats
