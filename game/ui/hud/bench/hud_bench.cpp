// The HUD's frame on the CPU: a match of 10 players and 30 monsters with every panel of the HUD
// full (four spells, one cooling, three buffs, four items, three mates, the stats window open, a
// spell's tooltip under the pointer) and the performance overlay, drawn by the GUI without a
// window. Reported per frame: the time of the whole update (the panels' systems and the GUI's
// frame, begin to finished draw data), and as counters the GUI's vertices and draw commands.

#include <benchmark/benchmark.h>

#include "core/buff/components.hpp"
#include "core/monster/components.hpp"
#include "engine/diagnostics/frame_time.hpp"
#include "engine/log/log.hpp"
#include "engine/math/transform.hpp"
#include "engine/perf_ui/perf_ui.hpp"
#include "game/ui/hud/center/plugin.hpp"
#include "game/ui/hud/stats/stats.hpp"
#include "game/ui/hud/tests/hud_driver.hpp"

namespace {

using namespace mechanics_core;

// Fills the world step by step: definitions as resources, then the local player's components, then
// the other entities, then the match itself. Spellbook and Inventory are overwritten through
// get_mut, so the driver's local player must already carry both; ActiveBuffs is inserted.
void stage(game::ui::testing::HudDriver& hud) {
  hud.spell_definitions({game::ui::testing::HudDriver::spell(0, "Fireball", "fireball", 40, 2.5f),
                         game::ui::testing::HudDriver::spell(1, "Frostbolt", "frostbolt", 30, 1.5f),
                         game::ui::testing::HudDriver::spell(2, "Starfall", "starfall", 65, 7.0f),
                         game::ui::testing::HudDriver::spell(3, "Mend", "mend", 70, 12.0f)});
  std::vector<buff::BuffDefinition> buffs;
  for (auto [id, sprite] : {std::pair{0u, "swiftness"}, std::pair{1u, "might"}, std::pair{2u, "arcane_focus"}}) {
    buff::BuffDefinition d;
    d.id = id;
    d.sprite = sprite;
    d.duration = 20.0f;
    buffs.push_back(d);
  }
  hud.world().insert_resource(buff::BuffDefinitions{{buffs}});
  std::vector<item::ItemDefinition> items;
  for (auto [id, image] : {std::pair{0u, "health_potion"}, std::pair{1u, "mana_potion"}, std::pair{2u, "antidote"},
                           std::pair{3u, "iron_ring"}}) {
    item::ItemDefinition d;
    d.id = id;
    d.name = image;
    d.description = "Something to carry.";
    d.image = std::string("items/icons/") + image + ".png";
    items.push_back(d);
  }
  hud.world().insert_resource(item::ItemDefinitions{{items}});

  engine::Entity me = hud.local_player();
  // Spell 2 starts 2 s into a 7 s timer, so cooldown_of gives 5 s left and draw_spell_slot a sweep
  // of 5 / 7 of a turn with a number on it. The timer must have moved: with nothing elapsed the
  // spell would count as ready.
  common::Spell cooling{2, 1, engine::Timer(engine::Duration::from_secs(7), engine::TimerMode::Once), true};
  cooling.cd.tick(engine::Duration::from_secs(2));
  *hud.world().get_mut<common::Spellbook>(me) =
      common::Spellbook{{common::Spell{0, 1, {}, false}, cooling, common::Spell{3, 1, {}, false}, common::Spell{1, 1, {}, false}}, 0};
  std::vector<buff::ActiveBuff> active;
  for (uint32_t id : {0u, 1u, 2u}) {
    buff::ActiveBuff b;
    b.def_id = id;
    b.duration_timer = engine::Timer(engine::Duration::from_secs(20), engine::TimerMode::Once);
    // Elapsed times of 3, 8 and 13 s out of 20 give shares of 0.15, 0.4 and 0.65, so each buff
    // starts with a pie of a different size.
    b.duration_timer.set_elapsed(engine::Duration::from_secs(3 + 5 * id));
    b.applied = true;
    active.push_back(b);
  }
  hud.world().insert(me, buff::ActiveBuffs{active});
  *hud.world().get_mut<common::Inventory>(me) = common::Inventory{{{0, 3}, {1, 1}, {2, 2}, {3, 1}}, 50};
  // Ids 2 to 10 are nine players, which with the local one makes ten.
  for (uint64_t id = 2; id <= 10; ++id) {
    hud.world().spawn(player::Player{id}, player::PlayerName{"Player " + std::to_string(id)}, common::Health{},
                      engine::Transform::from_xyz(static_cast<float>(id) * 40.0f, 0.0f, 0.0f));
  }
  for (uint64_t id = 0; id < 30; ++id) {
    hud.world().spawn(monster::Monster{id}, monster::MonsterName{"Slime"}, common::Health{},
                      engine::Transform::from_xyz(static_cast<float>(id) * 20.0f, 200.0f, 0.0f));
  }
  hud.enter_match();
  // Written after enter_match because the central HUD's plugin clears the mates on entering the
  // connected state, which would drop entries made before it.
  auto& mates = hud.world().resource_mut<game::ui::hud::center::TeamMemberStatuses>()->members;
  for (int i = 0; i < 3; ++i) {
    const std::string steam = "7656119796028793" + std::to_string(i);
    mates[steam] = team::TeamStatusEvent{static_cast<uint64_t>(i + 2), steam, "Mate " + std::to_string(i), 3,
                                         {100, 150}, {50, 100}, {80, 100}};
  }
  hud.world().resource_mut<game::ui::hud::stats::StatsState>()->is_open = true;
  hud.world().spawn(engine::perf_ui::PerfUiRoot{}, engine::perf_ui::PerfUiEntryFps{},
                    engine::perf_ui::PerfUiEntryFrameTime{});
  // The slot has to be drawn under its name before the pointer can be sent to it. Slots follow the
  // spellbook's order 0, 2, 3, 1, so slot 2 holds spell 3, not the cooling one, which sits in slot
  // 1.
  hud.run(3);
  hud.point_at("spell-slot-2");
  hud.run(2);
}

// Building and staging happen before the timed loop, so their cost stays out of the result. The
// library may call this function several times while it looks for an iteration count, and each
// call starts from a new driver.
void hud_frame(benchmark::State& state) {
  // Keeps lower log levels quiet, such as the info line the buffs' setup writes for each icon.
  engine::log::set_filter("error");
  game::ui::testing::HudDriver hud;
  hud.app().add_plugins(engine::diagnostics::FrameTimeDiagnosticsPlugin{}, engine::perf_ui::PerfUiPlugin{});
  stage(hud);
  double vertices = 0, commands = 0;
  for (auto _ : state) {
    hud.app().update();
    const ImDrawData& data = hud.draw_data();
    vertices += data.TotalVtxCount;
    // ImGui totals the vertices itself but not the commands, so these are added up list by list.
    for (int i = 0; i < data.CmdListsCount; ++i) commands += data.CmdLists[i]->CmdBuffer.Size;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["gui_vertices"] = vertices / n;
  state.counters["gui_draw_commands"] = commands / n;
}

BENCHMARK(hud_frame)->Name("HudFrame/GuiCpu")->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
