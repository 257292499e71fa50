#pragma once
// A headless GUI for tests: our world with the menus and the theme, the GUI without a window,
// scripted input, texts, a fake texture registry and a state folder of its own, run frame by
// frame, with the finished frame's draw data and named items to inspect.
//
//   GuiDriver driver;
//   driver.app().add_systems(engine::Update, my_screen);
//   driver.enter_menu();               // installs the theme (fonts take effect the frame after)
//   driver.pointer_at(640, 360);
//   driver.run();
//   EXPECT_TRUE(driver.draws(ThemePalette::gold));
//   driver.click("##[join-server]");   // an item named in the last frame (engine::gui::name_last_item)
//
// Texts come from a Localization that starts empty, so every look-up shows its key in square
// brackets ("[join-server]"); set_texts() gives it Fluent messages of one language. The command
// line names the driver's own state folder, removed with the driver.
//
// Places are window pixels (named items are kept in pixels too). Each frame lasts 1/60 s of the
// app's clock unless step() runs one of another length. Keys of the GUI (key()) and of the game's
// input layer (scancode(), when the app reads the keyboard devices) count for one frame; Shift and
// the mouse buttons stay as set.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/state/app_state.hpp"
#include "engine/app/app.hpp"
#include "engine/fluent/bundle.hpp"
#include "engine/fluent/localization.hpp"
#include "engine/fluent/parser.hpp"
#include "engine/gui/gui.hpp"
#include "engine/input/devices.hpp"
#include "engine/window/window.hpp"
#include "game/cli/cli.hpp"
#include "game/ui/menu/plugin.hpp"

namespace game::ui::testing {

class GuiDriver {
 public:
  static constexpr engine::Duration kFrame = engine::Duration::from_nanos(16'666'667);

  explicit GuiDriver(engine::Vec2 display = {1280.0f, 720.0f}) {
    static std::atomic<int> count{0};
    state_folder_ = std::filesystem::temp_directory_path() /
                    ("gui-driver-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
    std::filesystem::remove_all(state_folder_);
    cli::Cli cli;
    cli.command = cli::command::Client{.state = state_folder_.string()};
    app_.insert_resource(std::move(cli));
    app_.insert_resource(engine::TimeUpdateStrategy::manual(kFrame));
    app_.add_plugins(engine::StatesPlugin{}, engine::window::WindowPlugin{.backend = engine::window::Backend::None},
                     menu::MenuPlugin{engine::gui::Backend::Headless});
    app_.insert_state(mechanics_core::state::AppState::Splash);
    app_.insert_resource(engine::fluent::Localization{});
    input().display_size = display;
  }
  ~GuiDriver() { std::filesystem::remove_all(state_folder_); }
  GuiDriver(const GuiDriver&) = delete;
  GuiDriver& operator=(const GuiDriver&) = delete;

  engine::App& app() { return app_; }
  engine::World& world() { return app_.world(); }
  engine::gui::GuiContext& gui() { return *world().resource_ptr<engine::gui::GuiContext>(); }
  engine::gui::HeadlessInput& input() { return *world().resource_ptr<engine::gui::HeadlessInput>(); }
  // The folder the command line names for the stored state (its "state" folder inside).
  const std::filesystem::path& state_folder() const { return state_folder_; }

  // The texts: one bundle of `language` with these Fluent messages.
  void set_texts(std::string_view ftl, std::string_view language = "en-US") {
    auto bundle = std::make_shared<engine::fluent::Bundle>(*engine::fluent::LanguageIdentifier::parse(language),
                                                           engine::fluent::BundleOptions{.use_isolating = false});
    (void)bundle->add_resource(std::make_shared<engine::fluent::Resource>(engine::fluent::parse(ftl)));
    world().insert_resource(engine::fluent::Localization({bundle}));
  }

  // Enters the menu (the theme installs) and runs one more frame so that its fonts are in use.
  void enter_menu() {
    world().resource_ptr<engine::NextState<mechanics_core::state::AppState>>()->set(mechanics_core::state::AppState::Menu);
    run(2);
  }

  // The window's size: the GUI's display and the primary window entity (whose height the GUI scale
  // follows, where the app scales the GUI).
  void resize(float width, float height) {
    input().display_size = engine::Vec2{width, height};
    engine::Query<engine::window::Window&, engine::With<engine::window::PrimaryWindow>> windows(world());
    for (auto window : windows) window->resolution.set(width, height);
  }

  void pointer_at(float x, float y) { input().pointer = engine::Vec2{x, y}; }
  // The pointer over the centre of the item of that name in the last frame; false when there was none.
  bool point_at(std::string_view name) {
    auto rect = item(name);
    if (!rect) return false;
    pointer_at(rect->center().x, rect->center().y);
    return true;
  }
  void pointer_away() { input().pointer.reset(); }
  void press() { input().primary_down = true; }
  void release() { input().primary_down = false; }
  void press_secondary(bool down = true) { input().secondary_down = down; }
  void press_middle(bool down = true) { input().middle_down = down; }
  void shift(bool down = true) { input().shift = down; }
  void key(ImGuiKey key) { input().keys_pressed.push_back(key); }
  void type(std::string_view text) { input().text += text; }
  // A key of the game's input layer, pressed in the next frame and released in the one after.
  void scancode(engine::input::KeyCode key) { scancodes_.push_back(key); }

  // Where the item of that name lay in the last frame.
  std::optional<engine::gui::ItemRect> item(std::string_view name) { return engine::gui::named_item(gui(), name); }

  // Presses and releases the primary button over the item of that name (two frames); false when
  // the last frame had no such item.
  bool click(std::string_view name) {
    auto rect = item(name);
    if (!rect) return false;
    ImVec2 centre = rect->center();
    pointer_at(centre.x, centre.y);
    press();
    run();
    release();
    run();
    return true;
  }

  // Runs frames; keys and typed text count for the first of them only.
  void run(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      auto* keyboard = world().resource_ptr<engine::Events<engine::input::KeyboardInput>>();
      std::vector<engine::input::KeyCode> down = std::move(scancodes_);
      scancodes_.clear();
      if (keyboard) {
        for (auto code : released_) keyboard->send(engine::input::KeyboardInput{code, false});
        for (auto code : down) keyboard->send(engine::input::KeyboardInput{code, true});
      }
      released_ = std::move(down);
      app_.update();
      input().keys_pressed.clear();
      input().scancodes.clear();
      input().wheel = 0.0f;
      input().text.clear();
    }
  }

  // Runs one frame that lasts `length` on the app's clock; later frames last 1/60 s again.
  void step(engine::Duration length) {
    app_.insert_resource(engine::TimeUpdateStrategy::manual(length));
    run();
    app_.insert_resource(engine::TimeUpdateStrategy::manual(kFrame));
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
  std::filesystem::path state_folder_;
  engine::App app_;
  std::vector<engine::input::KeyCode> scancodes_;  // go down in the next frame
  std::vector<engine::input::KeyCode> released_;   // went down in the last frame
};

}  // namespace game::ui::testing
