// Name tags and health bars in the world: who gets a tag, in which colour and how high, and how
// much of a bar is green.

#include "game/ui/screen/names.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "game/ui/screen/tests/overlay_app.hpp"

namespace game::ui::screen {
namespace {

using engine::render::Color;
using mechanics_core::player::PlayerEmail;
using testing::OverlayApp;

// Expected colours are compared with ==, without a tolerance, so the grey is written as the
// quotient 128/255 and not as a rounded decimal.
const Color kGrey = Color::srgb(128 / 255.0f, 128 / 255.0f, 128 / 255.0f);
const Color kRed = Color::srgb(1.0f, 0.3f, 0.3f);

TEST(NameTags, PlayerColours) {
  hud::center::TeamMemberStatuses mates;
  // The team panel is keyed by the part of the address before the @, so "222@steam" is looked up
  // as "222". The local player is left out on purpose to show that the colour does not depend on
  // being listed.
  mates.members["222"] = {};
  const hud::center::TeamMemberStatuses nobody;
  struct Case {
    const char* what;
    const char* email;
    uint64_t player;
    bool dead;
    // A reference into the two locals above, which therefore have to be declared before the table
    // and outlive it.
    const hud::center::TeamMemberStatuses& team;
    Color expected;
  };
  // The rows fix the precedence. Death gives grey whatever the team; after that the local player
  // and listed team-mates are white, and others are red only when the team list has entries. With
  // an empty list an opponent cannot be told from a friend and stays white.
  const Case cases[] = {
      {"a team-mate", "222@steam", 2, false, mates, Color::white()},
      {"an opponent", "333@steam", 3, false, mates, kRed},
      {"the local player, not in the team panel", "111@steam", 1, false, mates, Color::white()},
      {"nobody's team known yet", "333@steam", 3, false, nobody, Color::white()},
      {"a dead opponent", "333@steam", 3, true, mates, kGrey},
      {"a dead team-mate", "222@steam", 2, true, mates, kGrey},
      {"an address without @ is the id whole", "222", 2, false, mates, Color::white()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The last argument is the local player's number. It is 1, so the row with player 1 is the one
    // decided by that comparison.
    EXPECT_EQ(player_tag_colour(PlayerEmail{c.email}, c.player, c.dead, c.team, uint64_t{1}), c.expected);
  }
}

// The world with a local player, a team-mate, an opponent, a living and a dead monster and an NPC.
class NamesApp : public OverlayApp {
 public:
  NamesApp() {
    using namespace mechanics_core;
    // Written straight into the resource, which has to exist by now; the base constructor has
    // already added the UI plugin and run a frame.
    world().resource_ptr<hud::center::TeamMemberStatuses>()->members["222"] = {};
    auto health = [](uint32_t current, uint32_t max) {
      common::Health h;
      h.current = current;
      h.max = max;
      return h;
    };
    world().spawn(player::Player{1}, PlayerEmail{"111@steam"}, player::PlayerName{"Ana"},
                  engine::Transform::from_xyz(0, 0, 0), health(100, 100), common::Mana{}, network::LocalPlayer{});
    world().spawn(player::Player{2}, PlayerEmail{"222@steam"}, player::PlayerName{"Bea"},
                  engine::Transform::from_xyz(100, 0, 0), health(50, 100));
    world().spawn(player::Player{3}, PlayerEmail{"333@steam"}, player::PlayerName{"Cid"},
                  engine::Transform::from_xyz(200, 0, 0), health(0, 100), player::Dead{});
    world().spawn(monster::MonsterName{"Slime"}, monster::MonsterSize{{10.0f, 6.0f}},
                  engine::Transform::from_xyz(300, 0, 0), health(30, 40));
    // This monster has no Dead component, unlike the dead player above: for monsters, health 0 is
    // what withholds the tag.
    world().spawn(monster::MonsterName{"Wolf"}, monster::MonsterSize{{10.0f, 6.0f}},
                  engine::Transform::from_xyz(400, 0, 0), health(0, 40));
    world().spawn(npc::NpcName{"Elder Maren"}, engine::Transform::from_xyz(500, 0, 0));
    // One frame builds the tags, so a test can read them right after construction.
    run();
  }
  struct Tag {
    NameTagKind kind;
    Color colour;
    float x, y;
  };
  // The map is keyed by the tag's text, so each entity spawned above has a name of its own.
  std::map<std::string, Tag> tags() {
    std::map<std::string, Tag> out;
    engine::Query<const engine::ui::Text2d&, const engine::ui::TextColor&, const engine::Transform&, const NameTag&> q(world());
    for (auto [text, colour, transform, tag] : q) {
      out[text.text] = Tag{tag.kind, colour.color, transform.translation.x, transform.translation.y};
    }
    return out;
  }
};

TEST(NameTags, EveryPlayerLivingMonsterAndNpcOnceEachFrame) {
  NamesApp a;
  // With the frame run by the constructor, the tags have been through four rebuilds by now.
  a.run(3);  // rebuilt every frame, never piled up
  auto tags = a.tags();
  // Three players, one living monster and one NPC make five. The dead player still counts and only
  // turns grey.
  ASSERT_EQ(tags.size(), 5u) << "the dead monster has none";
  EXPECT_EQ(tags["Ana"].colour, Color::white());
  EXPECT_EQ(tags["Bea"].colour, Color::white());
  EXPECT_EQ(tags["Cid"].colour, kGrey);
  EXPECT_EQ(tags["Ana"].y, 50.0f);
  EXPECT_EQ(tags["Slime"].kind, NameTagKind::MonsterTag);
  // A monster's tag height depends on its size: 10 + 6 + 30 = 46 above its position, while players
  // and NPCs use fixed heights of 50 and 30.
  EXPECT_EQ(tags["Slime"].y, 10.0f + 6.0f + 30.0f) << "above its size";
  EXPECT_EQ(tags["Elder Maren"].kind, NameTagKind::NpcTag);
  EXPECT_EQ(tags["Elder Maren"].y, 30.0f);
  a.go(mechanics_core::state::AppState::Menu);
  EXPECT_TRUE(a.tags().empty()) << "gone with the match";
}

TEST(HealthBars, TheGreenShareFollowsHealth) {
  struct Case {
    uint32_t current, max;
    float green_width;  // 0: no green at all
  };
  // The full bar is 48 wide and the green part is 48 * current / max: 10 of 40 gives 12, 1 of 3
  // gives 16. Health above the maximum is held at 48, and a maximum of 0 gives no green instead of
  // a division by zero.
  const Case cases[] = {{40, 40, 48.0f}, {10, 40, 12.0f}, {1, 3, 16.0f}, {90, 40, 48.0f}, {0, 40, 0.0f}, {5, 0, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.current << "/" << c.max);
    // A fresh app for each case keeps the shape buffer down to the bar of a single entity, so the
    // counts below are exact.
    OverlayApp a;
    mechanics_core::common::Health h;
    h.current = c.current;
    h.max = c.max;
    // Transform and Health are enough for a bar; the entity is neither a player nor a monster.
    a.world().spawn(engine::Transform::from_xyz(100, 200, 0), h);
    a.run();
    const auto& buffer = a.world().resource<engine::render::ShapeBuffer>();
    const Color green = Color::srgba(0.0f, 128 / 255.0f, 0.0f, 0.8f);
    // The limits start reversed, so the first green vertex replaces both. The width has to be
    // measured from vertices because shapes refer to ranges in the shared vertex list.
    float left = 1e9f, right = -1e9f;
    int greens = 0, bars = 0;
    for (const auto& shape : buffer.shapes) {
      // The half-transparent red shape is counted as the bar itself, separately from the green.
      // That matters for 5 of 0, which has a bar but no green part.
      if (shape.color == Color::srgba(1.0f, 0.0f, 0.0f, 0.5f)) ++bars;
      if (!(shape.color == green)) continue;
      ++greens;
      for (uint32_t i = shape.first_vertex; i < shape.first_vertex + shape.vertex_count; ++i) {
        left = std::min(left, buffer.vertices[i].x);
        right = std::max(right, buffer.vertices[i].x);
        EXPECT_NEAR(buffer.vertices[i].y, 150.0f, 3.0f + 0.01f) << "50 below";
      }
    }
    // A bar only while there is health to show.
    EXPECT_EQ(bars, c.current > 0 ? 1 : 0);
    if (c.green_width == 0.0f) {
      EXPECT_EQ(greens, 0);
      continue;
    }
    ASSERT_EQ(greens, 1);
    // The bar is centred on x = 100, so its left edge is at 76 whatever the share. For 10 of 40
    // the green runs from 76 to 88; a green part centred on the entity would fail here.
    EXPECT_NEAR(left, 100.0f - 24.0f, 0.01f) << "from the bar's left edge";
    EXPECT_NEAR(right - left, c.green_width, 0.01f);
  }
}

}  // namespace
}  // namespace game::ui::screen
