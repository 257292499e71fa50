#pragma once
// A client app for the world-presentation tests: the engine's renderer without a GPU, the render
// plugin with a headless GUI, the states, and a primary window entity (no real window).

#include <filesystem>

#include "core/state/app_state.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/render/plugin.hpp"
#include "engine/task/plugin.hpp"
#include "engine/window/window.hpp"
#include "game/render/plugin.hpp"

namespace game::render::fixture {

using mechanics_core::state::AppState;

inline std::filesystem::path shipped_assets() { return std::filesystem::path(TOVRIN_SOURCE_DIR) / "assets"; }

struct RenderApp {
  engine::App app;
  explicit RenderApp(const std::filesystem::path& assets = shipped_assets(), engine::Duration step = engine::Duration::from_millis(100)) {
    app.insert_resource(engine::TimeUpdateStrategy::manual(step));
    app.add_plugins(engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                    engine::asset::AssetPlugin{assets, true}, engine::StatesPlugin{},
                    engine::window::WindowPlugin{.backend = engine::window::Backend::None}, engine::render::Render2dPlugin{});
    app.insert_state(AppState::Menu);
    app.add_plugins(RenderPlugin{engine::gui::Backend::Headless});
  }
  engine::World& world() { return app.world(); }
  void go(AppState state) {
    world().resource_mut<engine::NextState<AppState>>()->set(state);
    app.update();
  }
  template <class... C>
  std::size_t count() {
    return engine::Query<engine::Entity, engine::With<C>...>(world()).count();
  }
};

}  // namespace game::render::fixture
