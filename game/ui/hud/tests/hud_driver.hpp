#pragma once
// The HUD without a window: the GUI driver with the HUD plugin, an asset server over the game's
// assets (every load finishes at once), the game's English texts, and helpers to stage the local
// player and the definitions. The app starts in the menu (the theme installed) and enter_match()
// moves it into a match.
//
//   HudDriver hud;
//   engine::Entity me = hud.local_player();
//   hud.enter_match();
//   hud.run(2);   // an area appears in the frame after it was first drawn
//   EXPECT_TRUE(hud.item("health-bar"));

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "core/buff/definition.hpp"
#include "core/common/inventory.hpp"
#include "core/common/pool.hpp"
#include "core/common/spellbook.hpp"
#include "core/common/stats.hpp"
#include "core/item/definition.hpp"
#include "core/network/local_player.hpp"
#include "core/player/components.hpp"
#include "core/spell/definition.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/task/plugin.hpp"
#include "game/ui/hud/plugin.hpp"
#include "game/ui/menu/menu_state.hpp"
#include "game/ui/tests/gui_driver.hpp"

namespace game::ui::testing {

class HudDriver : public GuiDriver {
 public:
  explicit HudDriver(engine::Vec2 display = {1280.0f, 720.0f}) : GuiDriver(display) {
    app().add_plugins(engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                      engine::asset::AssetPlugin{std::filesystem::path(TOVRIN_SOURCE_DIR) / "assets", true},
                      hud::HudPlugin{});
    set_texts(read_ftl("hud.ftl") + read_ftl("content.ftl"));
    enter_menu();
  }

  static std::string read_ftl(const char* file) {
    std::ifstream in(std::filesystem::path(TOVRIN_SOURCE_DIR) / "assets/locales/en-US" / file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The match: AppState Connected, no menu screen.
  void enter_match() {
    world().resource_ptr<engine::NextState<mechanics_core::state::AppState>>()->set(mechanics_core::state::AppState::Connected);
    world().resource_ptr<engine::NextState<menu::MenuState>>()->set(menu::MenuState::None);
    run();
  }
  void open_settings() {
    world().resource_ptr<engine::NextState<menu::MenuState>>()->set(menu::MenuState::Settings);
    run();
  }

  // A local player with full pools of 100 and nothing else.
  engine::Entity local_player() {
    using namespace mechanics_core;
    auto pool = [](uint32_t v) {
      common::Pool p;
      p.current = p.max = v;
      return p;
    };
    common::Health health;
    static_cast<common::Pool&>(health) = pool(100);
    common::Mana mana;
    static_cast<common::Pool&>(mana) = pool(100);
    common::Stamina stamina;
    static_cast<common::Pool&>(stamina) = pool(100);
    return world().spawn(player::Player{1}, player::PlayerEmail{"111@steam"}, player::PlayerName{"Ana"}, health, mana,
                         stamina, common::Stats{}, common::Spellbook{}, common::Inventory{}, mechanics_core::network::LocalPlayer{});
  }

  // Vertices of the last frame with this colour inside a rectangle of window pixels.
  std::vector<ImDrawVert> vertices_in(engine::gui::Color32 colour, const engine::gui::ItemRect& rect) {
    const float k = gui().pixels_per_point();
    std::vector<ImDrawVert> inside;
    for (const ImDrawVert& v : vertices_with(colour)) {
      if (v.pos.x * k >= rect.min.x - 0.5f && v.pos.x * k <= rect.max.x + 0.5f && v.pos.y * k >= rect.min.y - 0.5f &&
          v.pos.y * k <= rect.max.y + 0.5f) {
        inside.push_back(v);
      }
    }
    return inside;
  }

  // The GUI texture ids drawn in the last frame.
  std::set<ImTextureID> textures_drawn() {
    std::set<ImTextureID> ids;
    const ImDrawData& data = draw_data();
    for (int i = 0; i < data.CmdListsCount; ++i) {
      for (const ImDrawCmd& cmd : data.CmdLists[i]->CmdBuffer) {
        if (cmd.ElemCount > 0) ids.insert(cmd.TextureId);
      }
    }
    return ids;
  }

  // Spell definitions with ids 0.. and the game's sprites, in order.
  void spell_definitions(std::vector<mechanics_core::spell::SpellDefinition> list) {
    world().insert_resource(mechanics_core::spell::SpellDefinitions{{std::move(list)}});
  }
  static mechanics_core::spell::SpellDefinition spell(uint32_t id, std::string name, std::string sprite, uint32_t cost = 10,
                                                      float cooldown = 4.0f) {
    mechanics_core::spell::SpellDefinition d;
    d.id = id;
    d.name = std::move(name);
    d.sprite = std::move(sprite);
    d.cost = cost;
    d.cooldown = cooldown;
    return d;
  }
};

}  // namespace game::ui::testing
