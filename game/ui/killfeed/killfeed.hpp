#pragma once
// The kill feed: recent player kills at the right edge of the screen, one line each ("<killer>
// killed <victim>"), in every app state. A line is opaque for 3 s, fades over the next 2 s and is
// removed after 5 s; at most five lines stay (the oldest go first). Kills whose killer has no name
// ("Unknown") are not listed. In development builds, K (while nobody is typing in the chat) adds
// a sample line.

#include <string>

#include "core/common/combat.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/devices.hpp"
#include "engine/time/clock.hpp"
#include "engine/ui/node.hpp"

namespace game::ui::killfeed {

// The feed's root node (one, made at start-up, never removed).
struct KillfeedUI {};

// A kill line, with the app clock's elapsed seconds when it was made.
struct KillfeedEntry {
  float spawned_at = 0.0f;
};

// Start-up: the root node and its list node.
void setup_killfeed_ui(engine::Commands commands);

// Each frame: a line for every kill (nothing while the feed's root or list is missing: the kills
// wait in the event queue).
void handle_player_kills(engine::Commands commands, engine::EventReader<mechanics_core::common::PlayerKillEvent> kills,
                         engine::Query<const engine::Children&, engine::With<KillfeedUI>> roots,
                         engine::Res<engine::Time<>> time);

// Each frame: fades lines older than 3 s, removes those older than 5 s and all but the last five.
void fade_killfeed_entries(engine::Commands commands, engine::Res<engine::Time<>> time,
                           engine::Query<engine::Entity, const KillfeedEntry&, engine::ui::BackgroundColor&,
                                         engine::ui::BorderColor&, const engine::Children&>
                               lines,
                           engine::Query<engine::ui::TextColor&> texts);

// Each frame (development builds): K writes a sample kill, "Player1" killed "Player2".
void test_killfeed(engine::Res<engine::input::ButtonInput<engine::input::KeyCode>> keys,
                   engine::EventWriter<mechanics_core::common::PlayerKillEvent> kills);

struct KillfeedPlugin {
  // The development hook (K); on in builds with assertions.
#ifdef NDEBUG
  bool sample_key = false;
#else
  bool sample_key = true;
#endif
  void build(engine::App& app);
};

}  // namespace game::ui::killfeed
