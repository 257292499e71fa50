/*
 * Runs the real UI plugin headless, so a test feeds it events and states and then reads the
 * resulting entities back out of the world. The constructor sets up the clock, states and event
 * types, adds the plugin, installs the texts and ends by entering the match. After that send,
 * press, release and set_state only queue their input; it takes effect when run steps a frame. go
 * is the exception, as it sets the state and steps one frame itself. The query and tree helpers
 * return copies taken between frames.
 */
#pragma once
// The client's UI root without a window, in a match: the overlays' systems with the server's
// events, the match states, texts of one language and a clock that steps 1/60 s per frame.
//
//   OverlayApp o;                       // AppState Connected, match Waiting, round Waiting
//   o.send(RoundStateEvent{...});
//   o.run();
//   auto texts = o.texts_under<screen::Hud>();

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/combat.hpp"
#include "core/player/events.hpp"
#include "core/spell/events.hpp"
#include "core/state/app_state.hpp"
#include "core/state/events.hpp"
#include "core/state/game_state.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/fluent/bundle.hpp"
#include "engine/fluent/localization.hpp"
#include "engine/fluent/parser.hpp"
#include "engine/input/devices.hpp"
#include "engine/task/plugin.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/window.hpp"
#include "game/ui/plugin.hpp"

namespace game::ui::testing {

// Texts with the same look-ups the overlays make.
inline constexpr std::string_view kOverlayTexts = R"(
loading = Loading
waiting-for-players = Waiting for { $count } players
waiting = Waiting
round-draw = Draw
team-wins-round = Team { $team } wins the round
timeout = Timeout
paused = Paused
team-wins-match = Team { $team } wins the match
match-starting = Match starting
get-ready = Get ready
match-finished = Match finished
learn-phase = Learn
learn-phase-desc = Spend your points
hunt-phase = Hunt
hunt-phase-desc = Find the treasure
stay-alive = Hold
protect-treasure = Protect the treasure
no-team-captured = Nobody captured it
round-complete = Round complete
respawning-in = Respawning in { $seconds }
no-stamina = No stamina
)";

class OverlayApp {
 public:
  // Rounded up from 1/60 s, so that 60 frames add up to 1.00000002 s. Rounded down, a timer of a
  // whole second would still be a few nanoseconds short after its 60th frame.
  static constexpr engine::Duration kFrame = engine::Duration::from_nanos(16'666'667);

  OverlayApp() {
    using namespace mechanics_core::state;
    // Time moves by one fixed step per update whatever the machine's speed, which lets tests turn
    // frame counts into seconds.
    app_.insert_resource(engine::TimeUpdateStrategy::manual(kFrame));
    app_.add_plugins(engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                     engine::asset::AssetPlugin{std::filesystem::path(TOVRIN_SOURCE_DIR) / "assets", true},
                     engine::StatesPlugin{}, engine::window::WindowPlugin{.backend = engine::window::Backend::None},
                     engine::input::InputPlugin{});
    // Starts outside the match so that the go call at the end makes a real transition into
    // Connected, with whatever runs on entering that state.
    app_.insert_state(AppState::Splash);
    app_.insert_state(GameState{game_state::Waiting{}});
    app_.insert_state(RoundState{round_state::Waiting{}});
    // send goes through the Events resource of its type, so a new event type used by a test has to
    // be registered here first.
    app_.add_event<GameStateEvent>();
    app_.add_event<RoundStateEvent>();
    app_.add_event<RoundTimeUpdate>();
    app_.add_event<RespawnTimerUpdate>();
    app_.add_event<mechanics_core::spell::SpellCollisionEvent>();
    app_.add_event<mechanics_core::spell::MeleeCollisionEvent>();
    app_.add_event<mechanics_core::player::DashDirection>();
    app_.add_event<mechanics_core::player::Melee>();
    app_.add_plugins(UiPlugin{engine::gui::Backend::Headless});
    // Fluent by default wraps inserted values in invisible Unicode isolation marks. They are
    // turned off so that "Respawning in 3" compares equal to the plain string.
    auto bundle = std::make_shared<engine::fluent::Bundle>(*engine::fluent::LanguageIdentifier::parse("en-US"),
                                                           engine::fluent::BundleOptions{.use_isolating = false});
    (void)bundle->add_resource(std::make_shared<engine::fluent::Resource>(engine::fluent::parse(kOverlayTexts)));
    app_.insert_resource(engine::fluent::Localization({bundle}));
    // This already steps a frame, so a test's first run is not the app's first update.
    go(AppState::Connected);
  }

  engine::App& app() { return app_; }
  engine::World& world() { return app_.world(); }

  void run(int frames = 1) {
    for (int i = 0; i < frames; ++i) app_.update();
  }
  // Runs frames until `seconds` of game time have passed.
  void run_for(float seconds) { run(static_cast<int>(seconds * 60.0f + 0.5f)); }
  // Requests the state and steps the frame that applies it, so on return the entry and exit work
  // of that frame is done.
  void go(mechanics_core::state::AppState state) {
    world().resource_ptr<engine::NextState<mechanics_core::state::AppState>>()->set(state);
    run();
  }
  template <class S>
  void set_state(S value) {
    // Only a request: a test can set the match and the round state one after the other and have
    // both applied by the same run.
    world().resource_ptr<engine::NextState<S>>()->set(std::move(value));
  }
  template <class E>
  void send(E event) {
    // Several events sent before one run reach the systems in the same frame, which the tests use
    // to check which of them wins.
    world().resource_ptr<engine::Events<E>>()->send(std::move(event));
  }
  void press(engine::input::KeyCode key) {
    // Queues the key-down event alone; the key counts as pressed from the next run until release
    // sends its counterpart.
    send(engine::input::KeyboardInput{key, true});
  }
  void release(engine::input::KeyCode key) {
    send(engine::input::KeyboardInput{key, false});
  }

  template <class... F>
  std::vector<engine::Entity> all() {
    std::vector<engine::Entity> out;
    // Entities come in the world's query order and are collected first, so the caller may change
    // the world while walking the result. Handles can go stale once another frame has run.
    engine::Query<engine::Entity, F...> q(world());
    for (engine::Entity e : q) out.push_back(e);
    return out;
  }
  // The texts of the nodes below `root`, depth first.
  std::vector<std::string> texts_below(engine::Entity root) {
    std::vector<std::string> out;
    // A node's own text comes before those of its children, and root itself is included. A parent
    // with a title and a description thus yields them in layout order.
    if (const auto* text = world().get<engine::ui::Text>(root)) out.push_back(text->text);
    if (const auto* children = world().get<engine::Children>(root)) {
      for (engine::Entity child : children->entities) {
        auto more = texts_below(child);
        out.insert(out.end(), more.begin(), more.end());
      }
    }
    return out;
  }
  // The text nodes below `root`, depth first.
  std::vector<engine::Entity> text_nodes_below(engine::Entity root) {
    std::vector<engine::Entity> out;
    // Visits nodes in the same order as texts_below, so index i in one result belongs to index i
    // in the other.
    if (world().has<engine::ui::Text>(root)) out.push_back(root);
    if (const auto* children = world().get<engine::Children>(root)) {
      for (engine::Entity child : children->entities) {
        auto more = text_nodes_below(child);
        out.insert(out.end(), more.begin(), more.end());
      }
    }
    return out;
  }

 private:
  engine::App app_;
};

}  // namespace game::ui::testing
