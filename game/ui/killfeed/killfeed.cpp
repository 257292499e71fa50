/*
 * Turns player kill events into short-lived UI rows and ages them by the app clock. Start-up
 * builds a full-screen root with one list node in it. In Update one system spawns a row of three
 * texts under that list for each listed kill, and another derives each row's alpha from its age
 * and despawns the old and surplus ones. The two meet only in the row entities, whose
 * KillfeedEntry holds the spawn time. Rows are made through Commands, so a new row may not be seen
 * by the fading system until the next frame.
 */
#include "game/ui/killfeed/killfeed.hpp"

#include "game/ui/hud/state.hpp"

namespace game::ui::killfeed {

namespace {

using engine::render::Color;
using engine::ui::AlignItems;
using engine::ui::FlexDirection;
using engine::ui::Node;
using engine::ui::PositionType;
using engine::ui::UiRect;
using engine::ui::Val;

// The alphas of a fresh line. The fade multiplies these constants, not the current alpha, so the
// result depends on age alone and does not compound from frame to frame.
constexpr float kBackgroundAlpha = 0.85f;
constexpr float kBorderAlpha = 0.3f;

}  // namespace

void setup_killfeed_ui(engine::Commands commands) {
  const engine::Entity root =
      commands
          .spawn(Node{.position_type = PositionType::Absolute, .width = Val::percent(100), .height = Val::percent(100)},
                 KillfeedUI{})
          .id();
  // The list's percentages resolve against the full-screen root. FlexEnd keeps rows of different
  // lengths flush at the right.
  commands
      .spawn(Node{.position_type = PositionType::Absolute,
                  .right = Val::px(20),
                  .top = Val::percent(50),
                  .margin = UiRect{Val::px(0), Val::px(0), Val::px(-60), Val::px(0)},
                  .flex_direction = FlexDirection::Column,
                  .align_items = AlignItems::FlexEnd,
                  .row_gap = Val::px(8)})
      .set_parent(root);
}

void handle_player_kills(engine::Commands commands, engine::EventReader<mechanics_core::common::PlayerKillEvent> kills,
                         engine::Query<const engine::Children&, engine::With<KillfeedUI>> roots,
                         engine::Res<engine::Time<>> time) {
  auto root = roots.single();
  if (!root || root->entities.empty()) return;  // the kills stay unread
  // Relies on the list being the root's first child, as setup_killfeed_ui makes it. A child placed
  // before it would receive the lines instead.
  const engine::Entity list = root->first();
  for (const auto& kill : kills.read()) {
    // Only the killer is checked; a victim called "Unknown" is still listed.
    if (kill.killer == "Unknown") continue;
    const engine::Entity line =
        commands
            .spawn(Node{.padding = UiRect{Val::px(16), Val::px(20), Val::px(8), Val::px(8)},
                        .border = UiRect::all(Val::px(1)),
                        .flex_direction = FlexDirection::Row,
                        .align_items = AlignItems::Center,
                        .column_gap = Val::px(8)},
                   engine::ui::BackgroundColor{Color::srgba(0.1f, 0.1f, 0.1f, kBackgroundAlpha)},
                   engine::ui::BorderColor{Color::srgba(0.8f, 0.7f, 0.3f, kBorderAlpha)},
                   engine::ui::BorderRadius{4.0f}, KillfeedEntry{time->elapsed_secs()})
            .set_parent(list)
            .id();
    // The overlay's default font (an empty handle), 16 px.
    commands.spawn(engine::ui::text_node(kill.killer, {}, 16.0f, Color::srgb(0.9f, 0.9f, 0.9f))).set_parent(line);
    // The order of these three spawns is the reading order of the row.
    commands.spawn(engine::ui::text_node(" killed ", {}, 16.0f, Color::srgb(0.8f, 0.2f, 0.2f))).set_parent(line);
    commands.spawn(engine::ui::text_node(kill.target, {}, 16.0f, Color::srgb(0.7f, 0.7f, 0.7f))).set_parent(line);
  }
}

void fade_killfeed_entries(engine::Commands commands, engine::Res<engine::Time<>> time,
                           engine::Query<engine::Entity, const KillfeedEntry&, engine::ui::BackgroundColor&,
                                         engine::ui::BorderColor&, const engine::Children&>
                               lines,
                           engine::Query<engine::ui::TextColor&> texts) {
  const float now = time->elapsed_secs();
  // Collects the rows in query order. The cap below takes the front of this vector as the oldest,
  // so it depends on the query yielding rows in spawn order.
  std::vector<engine::Entity> all;
  for (auto [entity, entry, background, border, children] : lines) {
    all.push_back(entity);
    const float age = now - entry.spawned_at;
    // Testing this limit first keeps f below from going negative: at exactly 5 s the row is still
    // there, with f = 0.
    if (age > 5.0f) {
      commands.entity(entity).despawn_recursive();
    } else if (age > 3.0f) {
      // Starts at 1 when the age is 3 s, so there is no jump. At 4 s f is 0.5, which gives a
      // background alpha of 0.425 and a border alpha of 0.15.
      const float f = 1.0f - 0.5f * (age - 3.0f);
      background->color = background->color.with_alpha(kBackgroundAlpha * f);
      border->color = border->color.with_alpha(kBorderAlpha * f);
      for (engine::Entity child : children) {
        // Texts start at full alpha, so f is used as it is. Children without a TextColor are
        // skipped.
        if (auto colour = texts.get(child)) (*colour)->color = (*colour)->color.with_alpha(f);
      }
    }
  }
  // With seven rows the first two go. The check also keeps the unsigned subtraction below from
  // wrapping when there are fewer than five.
  if (all.size() > 5) {
    for (std::size_t i = 0; i < all.size() - 5; ++i) commands.entity(all[i]).despawn_recursive();
  }
}

void test_killfeed(engine::Res<engine::input::ButtonInput<engine::input::KeyCode>> keys,
                   engine::EventWriter<mechanics_core::common::PlayerKillEvent> kills) {
  if (!keys->just_pressed(engine::input::KeyCode::K)) return;
  kills.send(mechanics_core::common::PlayerKillEvent{"Player1", "Player2", engine::Transform::identity(), {}});
}

void KillfeedPlugin::build(engine::App& app) {
  app.add_event<mechanics_core::common::PlayerKillEvent>();
  app.add_systems(engine::Startup, setup_killfeed_ui);
  app.add_systems(engine::Update, engine::group(handle_player_kills, fade_killfeed_entries));
  // Read once, while the app is built; changing the field afterwards has no effect.
  if (sample_key) {
    app.add_systems(engine::Update, engine::system(test_killfeed)
                                        .run_if(engine::not_in_state(hud::HudState::Typing))
                                        .run_if([](std::optional<engine::Res<engine::input::ButtonInput<engine::input::KeyCode>>> keys) {
                                          // test_killfeed needs the key resource, so it is skipped
                                          // in an app that has none.
                                          return keys.has_value();
                                        }));
  }
}

}  // namespace game::ui::killfeed
