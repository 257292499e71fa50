#pragma once
// A headless GUI for tests: our world with the menus and the theme, the GUI without a window,
// scripted input, a fake text look-up and a fake texture registry, run frame by frame, with the
// finished frame's draw data to inspect.
//
//   GuiDriver driver;
//   driver.app().add_systems(engine::Update, my_screen);
//   driver.enter_menu();               // installs the theme (fonts take effect the frame after)
//   driver.pointer_at(640, 360);
//   driver.run();
//   EXPECT_TRUE(driver.draws(ThemePalette::gold));
//
// Screens that show texts take them from the localisation; until a screen needs it, tests fill
// FakeTexts, whose look-ups answer like the localisation does: the text for a known key, the key
// in square brackets for an unknown one.

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/state/app_state.hpp"
#include "engine/app/app.hpp"
#include "engine/gui/gui.hpp"
#include "engine/window/window.hpp"
#include "game/ui/menu/plugin.hpp"

namespace game::ui::testing {

struct FakeTexts {
  std::map<std::string, std::string, std::less<>> texts;

  std::string format(std::string_view key) const {
    auto it = texts.find(key);
    return it != texts.end() ? it->second : "[" + std::string(key) + "]";
  }
  std::string get_or(std::string_view key, std::string_view fallback) const {
    std::string text = format(key);
    bool missing = text.size() >= 2 && text.front() == '[' && text.back() == ']';
    return missing ? std::string(fallback) : text;
  }
};

class GuiDriver {
 public:
  static constexpr engine::Duration kFrame = engine::Duration::from_nanos(16'666'667);

  explicit GuiDriver(engine::Vec2 display = {1280.0f, 720.0f}) {
    app_.insert_resource(engine::TimeUpdateStrategy::manual(kFrame));
    app_.add_plugins(engine::StatesPlugin{}, engine::window::WindowPlugin{.backend = engine::window::Backend::None},
                     menu::MenuPlugin{engine::gui::Backend::Headless});
    app_.insert_state(mechanics_core::state::AppState::Splash);
    app_.init_resource<FakeTexts>();
    input().display_size = display;
  }

  engine::App& app() { return app_; }
  engine::World& world() { return app_.world(); }
  engine::gui::GuiContext& gui() { return *world().resource_ptr<engine::gui::GuiContext>(); }
  engine::gui::HeadlessInput& input() { return *world().resource_ptr<engine::gui::HeadlessInput>(); }
  FakeTexts& texts() { return *world().resource_ptr<FakeTexts>(); }

  // Registers a fake GUI texture for an engine image and returns its id.
  ImTextureID add_texture(uint64_t image) {
    auto id = reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(0x1000 + image));
    world().resource_ptr<engine::gui::GuiTextures>()->add(image, id);
    return id;
  }

  // Enters the menu (the theme installs) and runs one more frame so that its fonts are in use.
  void enter_menu() {
    world().resource_ptr<engine::NextState<mechanics_core::state::AppState>>()->set(mechanics_core::state::AppState::Menu);
    run(2);
  }

  void pointer_at(float x, float y) { input().pointer = engine::Vec2{x, y}; }
  void pointer_away() { input().pointer.reset(); }
  void press() { input().primary_down = true; }
  void release() { input().primary_down = false; }
  void key(ImGuiKey key) { input().keys_pressed.push_back(key); }

  // Runs frames; keys and typed text count for the first of them only.
  void run(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      app_.update();
      input().keys_pressed.clear();
      input().text.clear();
    }
  }

  const ImDrawData& draw_data() { return *engine::gui::last_draw_data(gui()); }

  // Every vertex of the last frame with this colour.
  std::vector<ImDrawVert> vertices_with(engine::gui::Color32 colour) {
    std::vector<ImDrawVert> found;
    const ImDrawData& data = draw_data();
    for (int i = 0; i < data.CmdListsCount; ++i) {
      for (const ImDrawVert& v : data.CmdLists[i]->VtxBuffer) {
        if (v.col == colour.packed()) found.push_back(v);
      }
    }
    return found;
  }
  bool draws(engine::gui::Color32 colour) { return !vertices_with(colour).empty(); }

 private:
  engine::App app_;
};

}  // namespace game::ui::testing
