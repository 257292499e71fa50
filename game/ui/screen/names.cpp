/*
 * Draws what floats over entities in the world: names as text entities, health as painted shapes.
 * On each run display_entity_names removes the tags of the run before and spawns new ones, so
 * nothing has to track an owner that moved, changed its name or went away; the NameTag component
 * is what lets the next run find them. player_tag_colour decides a player's colour and
 * spawn_name_tag does the placing. Bars leave no entities behind: display_status_bars picks whose
 * health is shown, and draw_health_bar layers three rectangles through one shared painter.
 */
#include "game/ui/screen/names.hpp"

#include <algorithm>
#include <cmath>

#include "engine/render/transform.hpp"
#include "engine/ui/node.hpp"

namespace game::ui::screen {

namespace {

using engine::render::Color;

// Common z of tags, bar backs and bar outlines; the green fill sits 0.1 higher, at -7.0, to stand
// apart from the back at the same place.
constexpr float kDepth = -7.1f;

}  // namespace

Color player_tag_colour(const mechanics_core::player::PlayerEmail& email, uint64_t player, bool dead,
                        const hud::center::TeamMemberStatuses& mates, std::optional<uint64_t> local_player) {
  // Tested first, so death outranks team: a dead opponent and the dead local player are both grey.
  if (dead) return Color::srgb(128 / 255.0f, 128 / 255.0f, 128 / 255.0f);
  if (mates.members.empty()) return Color::white();
  const std::string& text = email.value;
  // Without an "@" find gives npos, and substr then keeps the whole text as the id.
  const std::string steam_id = text.substr(0, text.find('@'));
  if (mates.members.contains(steam_id)) return Color::white();
  // Covers the local player when the statuses list others but not him; without it his own name
  // would turn red.
  if (local_player && *local_player == player) return Color::white();
  return Color::srgb(1.0f, 0.3f, 0.3f);
}

void display_entity_names(
    engine::Commands commands,
    engine::Query<const mechanics_core::player::Player&, const mechanics_core::player::PlayerEmail&,
                  const engine::Transform&, const mechanics_core::player::PlayerName&,
                  const mechanics_core::player::Dead*>
        players,
    engine::Query<const engine::Transform&, const mechanics_core::monster::MonsterName&,
                  const mechanics_core::common::Health&, const mechanics_core::monster::MonsterSize&>
        monsters,
    engine::Query<const engine::Transform&, const mechanics_core::npc::NpcName&> npcs, engine::Res<UiFonts> fonts,
    engine::Query<engine::Entity, engine::With<NameTag>> old, engine::Res<hud::center::TeamMemberStatuses> mates,
    engine::Query<const mechanics_core::player::Player&, engine::With<mechanics_core::network::LocalPlayer>> local) {
  for (engine::Entity e : old) commands.entity(e).despawn_recursive();
  std::optional<uint64_t> local_player;
  // With no single local player the optional stays empty, and player_tag_colour then skips its
  // comparison of ids.
  if (auto me = local.single()) local_player = me->value;
  for (auto [player, email, transform, name, dead] : players) {
    const Color colour = player_tag_colour(email, player.value, dead != nullptr, *mates, local_player);
    spawn_name_tag(commands, *fonts, name.value, colour, NameTagKind::PlayerTag, transform.translation.x,
                   transform.translation.y, 50.0f);
  }
  for (auto [transform, name, health, size] : monsters) {
    // A monster at 0 health may still exist as an entity; skipping it leaves it without a tag,
    // since the old one is already gone.
    if (health.current == 0) continue;
    // The lift grows with both parts of the size: 40 and 20 give 40 + 20 + 30 = 90 units above the
    // monster's position.
    spawn_name_tag(commands, *fonts, name.value, Color::white(), NameTagKind::MonsterTag, transform.translation.x,
                   transform.translation.y, size.value.first + size.value.second + 30.0f);
  }
  for (auto [transform, name] : npcs) {
    spawn_name_tag(commands, *fonts, name.value, Color::srgb(0.529f, 0.808f, 0.98f), NameTagKind::NpcTag,
                   transform.translation.x, transform.translation.y, 30.0f);
  }
}

void spawn_name_tag(engine::Commands& commands, const UiFonts& fonts, std::string name, Color colour, NameTagKind kind,
                    float x, float y, float lift) {
  commands.spawn(engine::ui::text_2d(std::move(name), fonts.main, 20.0f, colour, engine::Transform::from_xyz(x, y + lift, kDepth)),
                 NameTag{kind});
}

void display_status_bars(
    engine::render::ShapePainter painter,
    engine::Query<const engine::Transform&, const mechanics_core::common::Mana&, const mechanics_core::common::Health&,
                  engine::With<mechanics_core::network::LocalPlayer>, engine::Without<mechanics_core::player::Dead>>
        local,
    engine::Query<const engine::Transform&, const mechanics_core::common::Health&> all) {
  // This pass goes by the Dead marker and not by health, so a local player at 0 health who isn't
  // yet marked Dead still gets a back and an outline.
  for (auto [transform, mana, health] : local) {
    draw_health_bar(painter, health.current, health.max, transform.translation.x, transform.translation.y);
  }
  for (auto [transform, health] : all) {
    if (health.current == 0) continue;
    draw_health_bar(painter, health.current, health.max, transform.translation.x, transform.translation.y);
  }
}

void draw_health_bar(engine::render::ShapePainter& painter, uint32_t current, uint32_t max, float x, float y) {
  // The painter keeps its settings from shape to shape, so hollow and the thickness of one bar's
  // outline would carry over into the next bar's back. Colour isn't reset here; each shape sets
  // its own.
  auto reset = [&] {
    painter.transform = engine::Transform::identity();
    painter.hollow = false;
    painter.thickness = 0.1f;
    painter.corner_radii = {2.0f, 2.0f, 2.0f, 2.0f};
  };
  const float cy = y - 50.0f;
  reset();
  painter.transform = engine::Transform::from_xyz(x, cy, kDepth);
  painter.color = Color::srgba(1.0f, 0.0f, 0.0f, 0.5f);
  painter.rect({48.0f, 6.0f});

  // A bar with no maximum shows no fill; more than the maximum fills it once.
  const float f = max == 0 ? 0.0f : std::min(1.0f, static_cast<float>(current) / static_cast<float>(max));
  if (f > 0.0f) {
    reset();
    // A rectangle is placed by its centre, so a shorter fill must move left by half the missing
    // width to keep its left edge. At 25 of 100, f is 0.25, the width 12 and the shift 18: the
    // fill runs from x - 24 to x - 12.
    painter.transform = engine::Transform::from_xyz(x - (48.0f - 48.0f * f) / 2.0f, cy, kDepth + 0.1f);
    painter.color = Color::srgba(0.0f, 128 / 255.0f, 0.0f, 0.8f);
    painter.rect({48.0f * f, 6.0f});
  }

  reset();
  painter.transform = engine::Transform::from_xyz(x, cy, kDepth);
  painter.color = Color::white();
  painter.hollow = true;
  painter.thickness = 0.5f;
  painter.rect({50.0f, 8.0f});
}

}  // namespace game::ui::screen
