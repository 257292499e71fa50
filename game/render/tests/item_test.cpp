// The item renderer: sprites by kind and whole-unit cell, the drop hop, items sharing a cell, and
// the clean-up.

#include <gtest/gtest.h>

#include "engine/log/log.hpp"
#include "game/render/item/item.hpp"
#include "game/render/tests/render_app.hpp"

namespace game::render::item {
namespace {

using fixture::AppState;
using fixture::RenderApp;
using mechanics_core::item::Item;
using mechanics_core::item::ItemDefinition;
using mechanics_core::item::ItemDefinitions;
using mechanics_core::item::ItemDropEnd;
using mechanics_core::item::ItemDropStart;

// Truncation makes cell 0 almost two units wide, from just above -1 to just below 1, so -0.5 and
// 0.5 share it. Casting a NaN or an out-of-range float to an integer is undefined in C++, so
// cell_of must settle those cases itself: NaN gives 0 and 3e9 stops at the int32 limit.
TEST(ItemSprites, CellsTruncateTowardZeroAndSaturate) {
  const float nan = std::nanf("");
  const std::pair<engine::Vec2, Cell> cases[] = {{{0.5f, 0.0f}, {0, 0}},       {{-0.5f, 0.9f}, {0, 0}},
                                                 {{-1.0f, 1.0f}, {-1, 1}},     {{12.99f, -7.2f}, {12, -7}},
                                                 {{3e9f, -3e9f}, {2147483647, -2147483648}}, {{nan, 5.0f}, {0, 5}}};
  for (auto [at, cell] : cases) EXPECT_EQ(cell_of(at.x, at.y), cell) << at.x << "," << at.y;
}

TEST(ItemSprites, TheDropHopsFiftyUnitsAtItsMiddle) {
  struct Case {
    engine::Vec2 start, end;
    float p;
    engine::Vec2 at;
  };
  const Case cases[] = {
      {{0, 0}, {0, 0}, 0.0f, {0, 0}},
      {{0, 0}, {0, 0}, 0.5f, {0, 50}},         // the hop's peak, even where start and end are one place
      {{0, 0}, {100, 0}, 0.5f, {87.5f, 50}},   // the track eases out: 7/8 of the way at half the time
      {{10, 20}, {110, -80}, 0.25f, {10 + 100 * (1 - 0.421875f), 20 - 100 * (1 - 0.421875f) + 37.5f}},
      {{0, 0}, {100, 0}, 0.999f, {100, 0.1998f}},
  };
  for (const Case& c : cases) {
    const engine::Vec2 at = drop_position(c.start, c.end, c.p);
    EXPECT_NEAR(at.x, c.at.x, 1e-3f) << c.p;
    EXPECT_NEAR(at.y, c.at.y, 1e-3f) << c.p;
  }
}

// Drives the renderer frame by frame and compares the item entities with the separate sprite
// entities made for them. The tracker links the two: sprites are found by item id and position id,
// keys by the item entity a sprite was made for, and position_ids by cell.
class ItemLifeTest : public ::testing::Test {
 protected:
  ItemLifeTest() : r_(fixture::shipped_assets(), engine::Duration::from_millis(100)) {
    // Debug lines of the renderer must pass the filter, or the test of the unknown definition
    // would have nothing to count.
    engine::log::set_filter("info,game::render=debug");
    ItemDefinitions items;
    items.list = {ItemDefinition{.id = 0, .image = "items/icons/gold_coin.png", .radius = 8.0f},
                  ItemDefinition{.id = 1, .image = "items/icons/health_potion.png", .radius = 10.0f},
                  ItemDefinition{.id = 2, .image = "items/icons/sunstone.png", .radius = 14.0f}};
    r_.world().insert_resource(std::move(items));
    r_.go(AppState::Connected);
  }
  engine::Entity lay(uint32_t id, engine::Vec2 at) {
    return r_.world().spawn(Item{id}, engine::Transform::from_xyz(at.x, at.y, 0));
  }
  // The item itself already stands at the end of the drop; only its sprite travels there from the
  // start.
  engine::Entity drop(uint32_t id, engine::Vec2 from, engine::Vec2 to) {
    return r_.world().spawn(Item{id}, engine::Transform::from_xyz(to.x, to.y, 0), ItemDropStart{from}, ItemDropEnd{to});
  }
  const ItemSpriteTracker& tracker() { return r_.world().resource<ItemSpriteTracker>(); }
  // ItemOwner sits on the sprite entities, so counting it counts sprites and not items.
  std::size_t sprites() { return r_.count<ItemOwner>(); }
  engine::Vec3 at(engine::Entity e) { return r_.world().get<engine::Transform>(e)->translation; }
  RenderApp r_;  // frames of 0.1 s
};

TEST_F(ItemLifeTest, AnItemShowsItsPictureSizedByItsRadius) {
  const engine::Entity potion = lay(1, {30.5f, -4});
  r_.app.update();
  ASSERT_EQ(sprites(), 1u);
  const engine::Entity sprite = tracker().sprites.begin()->second;
  EXPECT_EQ(*r_.world().get<ItemOwner>(sprite), (ItemOwner{1, 1}));
  EXPECT_EQ(tracker().keys.at(potion), (ItemOwner{1, 1}));
  const auto& picture = *r_.world().get<engine::render::Sprite>(sprite);
  // Three times the definition's radius of 10.
  EXPECT_EQ(picture.custom_size, engine::Vec2::splat(30.0f));
  EXPECT_EQ(*r_.world().resource<engine::asset::AssetServer>().path_of(picture.image.id()), "items/icons/health_potion.png");
  EXPECT_EQ(at(sprite), (engine::Vec3{30.5f, -4, -7.1f}));
  EXPECT_FALSE(r_.world().has<ItemDropAnimation>(sprite));
  // It follows a move inside its cell.
  r_.world().get_mut<engine::Transform>(potion)->translation = {30.9f, -4.5f, 2};
  // Both positions truncate to cell (30, -4), so the sprite keeps its key. The item's z of 2 does
  // not reach the sprite, which stays at -7.1.
  r_.app.update();
  EXPECT_EQ(at(sprite), (engine::Vec3{30.9f, -4.5f, -7.1f}));
  // Picked up.
  r_.world().despawn(potion);
  r_.app.update();
  EXPECT_EQ(sprites(), 0u);
  EXPECT_TRUE(tracker().keys.empty());
  EXPECT_TRUE(tracker().position_ids.empty()) << "the cell is forgotten";
}

// With frames of 0.1 s a flight takes four updates, and p advances by 0.25 in each.
TEST_F(ItemLifeTest, ADroppedItemHopsToWhereItLiesInFourTenthsOfASecond) {
  const engine::Entity coin = drop(0, {0, 0}, {100, 0});
  r_.app.update();  // made and first stepped in this frame: p = 0.25
  const engine::Entity sprite = tracker().sprites.begin()->second;
  ASSERT_TRUE(r_.world().has<ItemDropAnimation>(sprite));
  EXPECT_NEAR(at(sprite).x, drop_position({0, 0}, {100, 0}, 0.25f).x, 1e-3f);
  r_.app.update();  // p = 0.5: the peak
  EXPECT_NEAR(at(sprite).y, 50.0f, 1e-3f);
  EXPECT_EQ(at(sprite).z, -7.1f);
  r_.world().get_mut<engine::Transform>(coin)->translation.y = 0.5f;  // moves while it flies: left alone
  // These frames bring p to 0.75 and 1. The item's shifted y of 0.5 still truncates to cell (100,
  // 0), so the flight is not cut short by a change of cell.
  r_.app.update(2);
  EXPECT_FALSE(r_.world().has<ItemDropAnimation>(sprite));
  EXPECT_EQ(at(sprite), (engine::Vec3{100, 0, -7.1f})) << "rests at the drop's end";
  // An item with only one of the two drop components does not fly; removing a flying item ends
  // its flight with its sprite.
  r_.world().spawn(Item{1}, engine::Transform::from_xyz(-50, 0, 0), ItemDropEnd{{-50, 0}});
  const engine::Entity flying = drop(2, {200, 200}, {300, 300});
  r_.app.update();
  EXPECT_EQ(r_.count<ItemDropAnimation>(), 1u);
  r_.world().despawn(flying);
  r_.app.update();
  EXPECT_EQ(r_.count<ItemDropAnimation>(), 0u);
  // The landed coin and the potion that never flew.
  EXPECT_EQ(sprites(), 2u);
}

// Only the item a sprite was made for is listed in keys; later ones of the same kind in that cell
// are covered by it without an entry. The sprite therefore lives and dies with the first item, and
// a remaining one has to be given a new sprite.
TEST_F(ItemLifeTest, ItemsOfOneKindInOneCellShareASprite) {
  const engine::Entity first = lay(1, {0.5f, 3});
  const engine::Entity second = drop(1, {40, 40}, {-0.5f, 3.2f});  // the same cell: x truncates to 0
  r_.app.update();
  ASSERT_EQ(sprites(), 1u);
  EXPECT_TRUE(tracker().keys.contains(first));
  EXPECT_FALSE(tracker().keys.contains(second));
  r_.world().despawn(second);  // not the one the sprite was made for: nothing changes
  r_.app.update();
  EXPECT_EQ(sprites(), 1u);
  const engine::Entity third = lay(1, {0.2f, 3});
  r_.app.update();
  const engine::Entity shared = tracker().sprites.begin()->second;
  r_.world().despawn(first);
  // One update both removes the old sprite and makes the new one, so no frame ends with the third
  // item undrawn. The cell lost its id 1 together with its only sprite, which is why the new key
  // carries 2.
  r_.app.update();
  ASSERT_EQ(sprites(), 1u) << "the remaining item gets a sprite of its own";
  EXPECT_NE(tracker().sprites.begin()->second, shared);
  EXPECT_EQ(tracker().keys.at(third).position_id, 2u) << "under a fresh id for the cell";
}

// All three positions truncate to cell (5, 5), so the sprites share one position id and differ by
// item id alone.
TEST_F(ItemLifeTest, RemovingOneKindOfItemFromACellKeepsTheOthersSpritesAsTheyAre) {
  const engine::Entity coin = lay(0, {5, 5});
  lay(1, {5.5f, 5.5f});
  lay(2, {5.9f, 5.1f});
  r_.app.update();
  ASSERT_EQ(sprites(), 3u);
  std::vector<engine::Entity> before;
  for (const auto& [key, sprite] : tracker().sprites) {
    if (key.item_id != 0) before.push_back(sprite);
  }
  r_.world().despawn(coin);
  // The second frame would reveal a sprite that is made again although it already exists.
  r_.app.update(2);
  EXPECT_EQ(sprites(), 2u) << "no stale sprite, none doubled";
  EXPECT_EQ(tracker().sprites.size(), 2u);
  // The same entities must still be there; sprites removed and rebuilt would pass the counts above
  // but fail here.
  for (engine::Entity sprite : before) EXPECT_TRUE(r_.world().contains(sprite));
  EXPECT_EQ(tracker().position_ids.size(), 1u) << "the cell keeps its id";
}

TEST_F(ItemLifeTest, AnUnknownDefinitionIdIsSkippedWithOneDebugLine) {
  engine::log::CaptureSink log;
  const engine::Entity stray = lay(3, {0, 0});  // the number of definitions: one past the end
  // Three frames but one line: the item must be remembered as reported, or the log would gain a
  // line every frame.
  r_.app.update(3);
  EXPECT_EQ(sprites(), 0u);
  EXPECT_EQ(log.messages(engine::log::Level::Debug, "game::render::item").size(), 1u);
  EXPECT_TRUE(log.contains(fmt::format("Item {:?} has no definition with id 3; not drawn", engine::debug(stray))));
  EXPECT_EQ(tracker().position_ids.size(), 1u) << "its cell keeps its id";
}

// The two cells take ids 1 and 2, so the counter has moved before the match is left. Back at 0, it
// gives the next match's first cell id 1 again.
TEST_F(ItemLifeTest, LeavingTheMatchStartsPositionIdsAfresh) {
  lay(1, {0, 0});
  lay(1, {10, 0});
  r_.app.update();
  // Set up before the state change so that it catches the line logged during it.
  engine::log::CaptureSink log;
  r_.go(AppState::Disconnecting);
  EXPECT_EQ(sprites(), 0u);
  EXPECT_TRUE(tracker().sprites.empty());
  EXPECT_EQ(tracker().next_position_id, 0u);
  EXPECT_EQ(log.count(engine::log::Level::Info, "Clearing item sprite tracker"), 1u);
}

}  // namespace
}  // namespace game::render::item
