// The map renderer: the first map, swaps on map changes and on the own player's map marker, the
// drawn walls lying on their colliders, layer opacity, and the clean-up.

#include <gtest/gtest.h>

#include <set>

#include "core/map/geometry.hpp"
#include "core/map/plugin.hpp"
#include "core/map/tiled_map.hpp"
#include "engine/log/log.hpp"
#include "engine/render/tests/fixture.hpp"
#include "game/render/map/map.hpp"
#include "game/render/tests/render_app.hpp"

namespace game::render::map {
namespace {

using fixture::AppState;
using fixture::RenderApp;
namespace render = engine::render;
using mechanics_core::map::MapMarker;
using mechanics_core::network::LocalPlayer;
using mechanics_core::player::Player;

// Turns the root's handle into an asset path, so a test can compare file names instead of asset
// ids. A root without a TiledMapHandle gives nullopt, which equals no path, so the expectation
// fails without a null handle being read.
std::optional<std::string> map_of(engine::World& world, engine::Entity root) {
  const auto* handle = world.get<render::TiledMapHandle>(root);
  if (!handle) return std::nullopt;
  return world.resource<engine::asset::AssetServer>().path_of(handle->handle.id());
}

// A map root is known by its TiledMapHandle, the same component map_of reads. The entities are
// copied out of the query, so a caller can hold the list while later frames change the world.
std::vector<engine::Entity> roots(engine::World& world) {
  std::vector<engine::Entity> out;
  for (engine::Entity e : engine::Query<engine::Entity, engine::With<render::TiledMapHandle>>(world)) out.push_back(e);
  return out;
}

// Copies what the queue still holds, from first_id up to but not including end_id, without using
// up an event. With first_id 4 and end_id 6 it returns events 4 and 5. Events drop out of the
// queue after some frames, so a test has to look soon after the write.
std::vector<MapChangeEvent> events(engine::World& world) {
  const auto& queue = world.resource<engine::Events<MapChangeEvent>>();
  std::vector<MapChangeEvent> out;
  for (uint64_t i = queue.first_id(); i < queue.end_id(); ++i) out.push_back(queue.at(i));
  return out;
}

// Runs the renderer on the shipped maps. The constructor stops short of entering the match,
// because several tests need something in the world first: an own player, two of them, or a
// leftover root.
class MapRendererTest : public ::testing::Test {
 protected:
  MapRendererTest() {
    // The world data goes in before any change of state. One test takes it from the world before
    // it enters the match, and the offsets expected for a marker's map come from it.
    auto world = mechanics_core::map::read_world_data(fixture::shipped_assets() / "maps");
    r_.world().insert_resource(std::move(*world));
  }
  // MapMarker and LocalPlayer together make this the client's own player. The entity is returned
  // so that a test can later rewrite its marker and transform in place, as replication would.
  engine::Entity own_player(const std::string& map, engine::Vec3 at = {100, 200, 0}) {
    return r_.world().spawn(engine::Transform::from_translation(at), Player{3}, MapMarker{map}, LocalPlayer{});
  }
  // Uses EXPECT because gtest's ASSERT macros only work in functions that return void. With no
  // root the failure is recorded and an empty entity comes back; with several, the first one does.
  engine::Entity the_root() {
    auto all = roots(r_.world());
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? engine::Entity{} : all[0];
  }
  engine::Vec3 at(engine::Entity e) { return r_.world().get<engine::Transform>(e)->translation; }
  // Makes a root without running a frame. Commands are only queued, so the queue has to be applied
  // here for the entity to be in the world when the caller gets it.
  engine::Entity spawn_root_now() {
    engine::CommandQueue queue;
    engine::Commands commands(queue, r_.world());
    const engine::Entity root = spawn_map_root(commands, r_.world().resource<engine::asset::AssetServer>(), "bo_snow", {});
    queue.apply(r_.world());
    return root;
  }

  // gtest builds the fixture anew for each test, so roots, events and processed maps never carry
  // over from one test to the next.
  RenderApp r_;
};

// The stale root stands for one left over from before the match. Entering Connected has to remove
// it, or the_root would count two. With no own player there is no marker to follow, so the first
// map is loaded directly and logs "Starting map load", the line that must be absent when a marker
// decides.
TEST_F(MapRendererTest, WithoutAnOwnPlayerTheFirstMapLiesOnItsWorldOffset) {
  const engine::Entity stale = spawn_root_now();
  engine::log::CaptureSink log;
  r_.go(AppState::Connected);
  EXPECT_FALSE(r_.world().contains(stale));
  const engine::Entity root = the_root();
  EXPECT_EQ(map_of(r_.world(), root), "maps/bo_grass.tmx");
  EXPECT_EQ(at(root), (engine::Vec3{0, 0, 0}));
  // The same 1.85 is in the world offsets: 1344 map units become 1344 * 1.85 = 2486.4 in the
  // world. Depth is not scaled.
  EXPECT_EQ(r_.world().get<engine::Transform>(root)->scale, (engine::Vec3{1.85f, 1.85f, 1.0f}));
  EXPECT_EQ(r_.world().get<render::TilemapRenderSettings>(root)->render_chunk_size, (std::array<uint32_t, 2>{64, 64}));
  EXPECT_EQ(log.count(engine::log::Level::Info, "Starting map load"), 1u);
  EXPECT_EQ(r_.world().resource<ShownMap>().name, "bo_grass");
}

// An own player decides the map only when there is exactly one. Neither marker wins here, and the
// result is the same first map as with no player at all.
TEST_F(MapRendererTest, TwoOwnPlayersCountAsNone) {
  own_player("bo_desert.tmx");
  own_player("bo_snow.tmx");
  r_.go(AppState::Connected);
  EXPECT_EQ(map_of(r_.world(), the_root()), "maps/bo_grass.tmx");
}

// Covers a marker with one ".tmx", with two, with none, and one naming a map the world data does
// not have. The suffixes are all stripped before the name goes into the event.
TEST_F(MapRendererTest, TheOwnPlayersMapIsAskedForThroughAMapChange) {
  struct Case {
    std::string marker;
    std::string map;
    engine::Vec2 offset;
  };
  // Each neighbour lies one map's length from the origin: 1344 * 1.85 = 2486.4, to the right for
  // the desert, up for the forest and to the left for the snow. The unknown map is still asked
  // for, at offset zero.
  const Case cases[] = {{"bo_desert.tmx", "bo_desert", {1344 * 1.85f, 0}},
                        {"bo_forest.tmx.tmx", "bo_forest", {0, 1344 * 1.85f}},
                        {"bo_snow", "bo_snow", {-1344 * 1.85f, 0}},
                        {"nowhere.tmx", "nowhere", {0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker);
    // Each case needs an app of its own, since the map is chosen on entering Connected with the
    // player already there. The fixture's app is left alone, so the world data has to be inserted
    // again.
    RenderApp r;
    r.world().insert_resource(*mechanics_core::map::read_world_data(fixture::shipped_assets() / "maps"));
    r.world().spawn(engine::Transform::from_xyz(100, 200, 0), Player{3}, MapMarker{c.marker}, LocalPlayer{});
    engine::log::CaptureSink log;
    r.go(AppState::Connected);
    // Read right after the state change, while the event is still in the queue. The ASSERT on the
    // size guards the access to written[0].
    const auto written = events(r.world());
    ASSERT_EQ(written.size(), 1u);
    // The id and position are those of the player spawned above, with the depth dropped. The
    // offset is the map's, not the player's.
    EXPECT_EQ(written[0], (MapChangeEvent{3, c.map, "", "", {100, 200}, c.offset}));
    EXPECT_FALSE(log.contains("Starting map load"));
    const auto lines = log.messages(engine::log::Level::Info, "game::render::map");
    ASSERT_EQ(lines.size(), 1u);
    // Only the start of the line is compared, up to the map name, so the printed form of the other
    // fields is left open.
    EXPECT_TRUE(lines[0].starts_with("Got MapChange event: MapChangeEvent { player_id: 3, map_name: \"" + c.map + "\""))
        << lines[0];
    // Handled in the same frame: a root at the map's world offset (the mend: not 32 units off).
    auto all = roots(r.world());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(map_of(r.world(), all[0]), "maps/" + c.map + ".tmx");
    EXPECT_EQ(r.world().get<engine::Transform>(all[0])->translation, (engine::Vec3{c.offset.x, c.offset.y, 0}));
  }
}

// The root, one layer and one tile are noted beforehand, because the swap has to take the whole
// tree and not just the root. The two extra frames let the layers be built, so that there is
// something to remove.
TEST_F(MapRendererTest, AMapChangeReplacesTheMapWithinTheFrame) {
  r_.go(AppState::Connected);
  r_.app.update(2);
  const engine::Entity old_root = the_root();
  const auto layers = r_.world().get<render::TiledMapLayers>(old_root)->tilemaps;
  ASSERT_FALSE(layers.empty());
  const engine::Entity a_tile = *r_.world().get<render::TileStorage>(layers[0])->get({0, 0});
  // Checked before the swap so that the empty set afterwards means something: the old map had been
  // handled, and replacing it forgets that.
  ASSERT_FALSE(r_.world().resource<OpacityProcessingState>().processed_maps.empty());
  // Any player's change counts.
  r_.world().send_event(MapChangeEvent{999, "bo_snow", "Frostmere", "4-6", {0, 0}, {-2486.4f, 0}});
  // A single frame must both remove the old map and place the new root. The new layers are only
  // expected two frames later, once the map has loaded.
  r_.app.update();
  EXPECT_FALSE(r_.world().contains(old_root));
  EXPECT_FALSE(r_.world().contains(layers[0]));
  EXPECT_FALSE(r_.world().contains(a_tile));
  const engine::Entity root = the_root();
  EXPECT_EQ(map_of(r_.world(), root), "maps/bo_snow.tmx");
  // The root is placed at the offset the event carries, here -1344 * 1.85 = -2486.4.
  EXPECT_EQ(at(root), (engine::Vec3{-2486.4f, 0, 0}));
  EXPECT_TRUE(r_.world().resource<OpacityProcessingState>().processed_maps.empty());
  r_.app.update(2);
  EXPECT_FALSE(r_.world().get<render::TiledMapLayers>(root)->tilemaps.empty()) << "the new map is drawn once loaded";

  // Several changes in one frame: only the last one's map remains.
  engine::log::CaptureSink log;
  // Both changes are handled in the same frame and both are logged. The root for the forest must
  // not survive beside the desert's, which the_root checks by expecting exactly one.
  r_.world().send_event(MapChangeEvent{1, "bo_forest", "", "", {}, {0, 2486.4f}});
  r_.world().send_event(MapChangeEvent{1, "bo_desert", "", "", {}, {2486.4f, 0}});
  r_.app.update();
  EXPECT_EQ(log.messages(engine::log::Level::Info, "game::render::map").size(), 2u) << "each is logged";
  EXPECT_EQ(map_of(r_.world(), the_root()), "maps/bo_desert.tmx");
}

// Follows one player through two moves. In the first only the marker changes, so the renderer has
// to notice it by itself; in the second the marker and an event name the same map in the same
// frame.
TEST_F(MapRendererTest, TheShownMapFollowsTheOwnPlayersMapMarker) {
  const engine::Entity p = own_player("bo_grass.tmx");
  r_.go(AppState::Connected);
  r_.app.update(2);
  // A respawn on another map: no event from the server, only the replicated marker.
  r_.world().get_mut<MapMarker>(p)->value = "bo_forest.tmx";
  r_.world().get_mut<engine::Transform>(p)->translation = {0, 2400, 0};
  r_.app.update();
  EXPECT_EQ(map_of(r_.world(), the_root()), "maps/bo_forest.tmx");
  // The root goes to the map's own offset, 1344 * 1.85 = 2486.4 up, and not to the player's 2400.
  EXPECT_EQ(at(the_root()), (engine::Vec3{0, 1344 * 1.85f, 0}));
  // The server's own event for the same move, in the same frame as the marker, swaps once.
  r_.world().get_mut<MapMarker>(p)->value = "bo_desert.tmx";
  r_.world().send_event(MapChangeEvent{3, "bo_desert", "Sunscar Dunes", "5-8", {2400, 0}, {1344 * 1.85f, 0}});
  engine::log::CaptureSink log;
  r_.app.update();
  EXPECT_EQ(map_of(r_.world(), the_root()), "maps/bo_desert.tmx");
  // Three more frames give a late reaction to the marker time to show up. The events of the swap
  // have left the queue by then, so the count of zero below means that no further change was
  // written.
  r_.app.update(3);
  EXPECT_EQ(map_of(r_.world(), the_root()), "maps/bo_desert.tmx");
  EXPECT_EQ(roots(r_.world()).size(), 1u);
  EXPECT_EQ(events(r_.world()).size(), 0u) << "no more changes asked for";
}

TEST_F(MapRendererTest, TheDrawnWallsLieOnTheirColliders) {
  // Every rectangular wall of every map, from the simulation's own map record, against the tile
  // grid the renderer draws for that map at its world offset.
  const auto& world = r_.world().resource<mechanics_core::map::WorldData>();
  // world is a reference into the app's resources and is used through all the frames below, so
  // nothing in this test may replace the WorldData resource.
  r_.go(AppState::Connected);
  for (const auto& entry : world.maps) {
    SCOPED_TRACE(entry.file_name);
    const engine::Vec2 offset = mechanics_core::map::world_offset(entry.x, entry.y);
    // Reads the file a second time through the simulation's loader, with the same offset the event
    // gives the renderer. The two results can then be compared directly in world units.
    auto map = mechanics_core::map::load_map(fixture::shipped_assets() / "maps", entry.file_name, offset);
    ASSERT_TRUE(map.has_value());
    // Events name a map without its suffix, while the record holds the file name. Three frames
    // cover the swap, the loading and the building of the layers.
    r_.world().send_event(MapChangeEvent{3, strip_tmx(entry.file_name), "", "", {}, offset});
    r_.app.update(3);
    const engine::Entity root = the_root();
    // The first layer is enough, as only its grid lines matter. If no layer had been built, at(0)
    // would throw and end the test.
    const engine::Entity layer = r_.world().get<render::TiledMapLayers>(root)->tilemaps.at(0);
    const auto& g = *r_.world().get<render::GlobalTransform>(layer);
    // The drawn grid lines, in the world.
    const auto& chunk = r_.world().get<render::TilemapChunks>(layer)->chunks.begin()->second;
    // The sets are sorted, so their first and last values are the grid's edges. Corners shared by
    // neighbouring tiles fall together; copies that differ by rounding stay apart, which the
    // tolerance in on_grid allows for.
    std::set<float> xs, ys;
    for (const auto& v : chunk.vertices) {
      const engine::Vec3 w = g.transform_point({v.x, v.y, 0});
      xs.insert(w.x);
      ys.insert(w.y);
    }
    // Finds the first line not below value - 0.01 and accepts it if it is less than 0.01 away.
    // With lines at 10 and 20, the value 10.005 searches from 9.995, finds 10 and passes; 12
    // searches from 11.99, finds 20 and fails. Past the last line the search gives end, which
    // fails too.
    auto on_grid = [](const std::set<float>& lines, float value) {
      auto it = lines.lower_bound(value - 0.01f);
      return it != lines.end() && std::abs(*it - value) < 0.01f;
    };
    int walls = 0;
    for (const auto& obstacle : map->obstacles) {
      const auto* rect = obstacle.shape.get_if<mechanics_core::map::ObstacleShape::Rectangle>();
      // Other shapes have no straight edges to compare with grid lines.
      if (!rect) continue;
      ++walls;
      // The rectangle holds half sizes around its centre: a centre of 100 with a half of 20 has
      // its edges at 80 and 120.
      const engine::Vec2 half = rect->value;
      EXPECT_TRUE(on_grid(xs, obstacle.position.x - half.x)) << obstacle.position.x;
      EXPECT_TRUE(on_grid(xs, obstacle.position.x + half.x));
      EXPECT_TRUE(on_grid(ys, obstacle.position.y - half.y)) << obstacle.position.y;
      EXPECT_TRUE(on_grid(ys, obstacle.position.y + half.y));
    }
    // Without this count a map with no rectangles would pass with nothing compared.
    EXPECT_GE(walls, 4);  // at least the border
    // The map's frame is the drawn grid's extent.
    EXPECT_NEAR(*xs.begin(), map->min_x, 0.01f);
    EXPECT_NEAR(*ys.begin(), map->min_y, 0.01f);
    EXPECT_NEAR(*xs.rbegin(), map->min_x + map->width, 0.01f);
    EXPECT_NEAR(*ys.rbegin(), map->min_y + map->height, 0.01f);
  }
}

// The frames before leaving build layers and tiles, so the zero counts below are not true from the
// start. The marked entity has no tie to the map and can only go because of its DespawnMarker.
TEST_F(MapRendererTest, LeavingTheMatchRemovesEveryMapEntity) {
  r_.go(AppState::Connected);
  r_.app.update(2);
  const engine::Entity marked = r_.world().spawn(DespawnMarker{});
  engine::log::CaptureSink log;
  r_.go(AppState::Disconnecting);
  EXPECT_TRUE(roots(r_.world()).empty());
  EXPECT_EQ(r_.count<render::TileStorage>(), 0u);
  // The tiles go as well, though the number in the log line leaves them out.
  EXPECT_EQ(r_.count<render::TilePos>(), 0u);
  EXPECT_FALSE(r_.world().contains(marked));
  EXPECT_TRUE(r_.world().resource<OpacityProcessingState>().processed_maps.empty());
  // The root, its four layers (ground, obstacles, decoration, tree tops) and the marked entity.
  EXPECT_TRUE(log.contains("Cleaned up 6 map entities"));
}

// ---- Layer opacity on small maps of our own -------------------------------------------------

std::string layer(std::string_view name, std::optional<float> opacity, std::string_view gids = "1,1,1,1") {
  std::string out = "<layer name=\"" + std::string(name) + "\" width=\"2\" height=\"2\"";
  if (opacity) out += " opacity=\"" + std::to_string(*opacity) + "\"";
  return out + "><data encoding=\"csv\">" + std::string(gids) + "</data></layer>\n";
}

// The sizes have to agree: an 8 by 8 image cut into tiles of 4 gives 2 columns and 4 tiles, and
// width and height match those in layer(). The tileset's name, terrain, turns up in the names of
// the layer tilemaps.
std::string map_with(const std::string& layers) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<map version=\"1.8\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"2\" height=\"2\" "
         "tilewidth=\"4\" tileheight=\"4\" infinite=\"0\">\n"
         "<tileset firstgid=\"1\" name=\"terrain\" tilewidth=\"4\" tileheight=\"4\" tilecount=\"4\" columns=\"2\">"
         "<image source=\"tiles.png\" width=\"8\" height=\"8\"/></tileset>\n" +
         layers + "</map>\n";
}

// Works in a folder of its own instead of the shipped assets. The image is written first, since
// every map from map_with refers to it; each test then opens its own app on the folder.
class OpacityTest : public ::testing::Test {
 protected:
  OpacityTest() { folder_.png("maps/tiles.png", 8, 8); }
  // Shows the map through a map change and returns its layer tilemaps by layer name.
  std::map<std::string, engine::Entity> show(RenderApp& r, const std::string& layers) {
    folder_.write("maps/test.tmx", map_with(layers));
    r.go(AppState::Connected);
    r.world().send_event(MapChangeEvent{1, "test", "", "", {}, {}});
    r.app.update(3);
    std::map<std::string, engine::Entity> out;
    for (auto [e, l] : engine::Query<engine::Entity, const render::TiledMapTileLayer&>(r.world())) out[l.layer_name] = e;
    return out;
  }
  // Gives one value for each tile, in cell order and without the empty cells, so the length of the
  // result also tells how many tiles there are.
  std::vector<float> alphas(RenderApp& r, engine::Entity tilemap) {
    std::vector<float> out;
    for (const auto& cell : r.world().get<render::TileStorage>(tilemap)->cells) {
      if (!cell) continue;
      const auto* color = r.world().get<render::TileColor>(*cell);
      out.push_back(color ? color->color.alpha : -1.0f);  // -1: no colour at all
    }
    return out;
  }
  engine::render::fixture::AssetFolder folder_;
};

TEST_F(OpacityTest, TranslucentLayersGiveTheirTilesTheirOpacity) {
  // The line about a skipped layer is logged at debug level, so the filter has to let that through
  // for game::render.
  engine::log::set_filter("info,game::render=debug");
  RenderApp r(folder_.root());
  engine::log::CaptureSink log;
  auto layers = show(r, layer("ground", std::nullopt) + layer("walls", 1.0f) + layer("treetops", 0.99f) +
                            layer("mist", 0.0f, "1,0,0,1") + layer("Shadows", 0.5f));
  ASSERT_EQ(layers.size(), 5u);
  EXPECT_EQ(alphas(r, layers["ground"]), (std::vector<float>{-1, -1, -1, -1}));
  EXPECT_EQ(alphas(r, layers["walls"]), (std::vector<float>{-1, -1, -1, -1})) << "exactly 1.0 is left out";
  EXPECT_EQ(alphas(r, layers["treetops"]), (std::vector<float>{0.99f, 0.99f, 0.99f, 0.99f}));
  EXPECT_EQ(alphas(r, layers["mist"]), (std::vector<float>{0, 0}));
  // The lower-cased key "shadows" is not in "TiledMapTileLayerForTileset(Shadows, terrain)".
  EXPECT_EQ(alphas(r, layers["Shadows"]), (std::vector<float>{-1, -1, -1, -1}));
  const auto* color = r.world().get<render::TileColor>(*r.world().get<render::TileStorage>(layers["treetops"])->cells[0]);
  EXPECT_EQ(color->color, render::Color::linear_rgba(1, 1, 1, 0.99f)) << "white where the tile had no colour";
  // The mark goes on skipped layers too: it says that a tilemap has been looked at, not that its
  // tiles were changed.
  for (auto [name, e] : layers) EXPECT_TRUE(r.world().has<LayerOpacityApplied>(e)) << name;
  EXPECT_TRUE(log.contains("📄 Found layers with opacity in Tiled map:"));
  EXPECT_TRUE(log.contains("  - treetops: 0.99"));
  EXPECT_TRUE(log.contains("  - Shadows: 0.5"));
  EXPECT_TRUE(log.contains("🎨 Processing 5 unprocessed tilemaps..."));
  EXPECT_TRUE(log.contains("  Applying opacity 0.99 to 'TiledMapTileLayerForTileset(treetops, terrain)'"));
  // None of the four tiles had a TileColor, so all count as added and none as updated.
  EXPECT_TRUE(log.contains("    ✅ 0 tiles updated, 4 tiles added TileColor"));
  EXPECT_EQ(log.count(engine::log::Level::Debug, "  Skipped 'TiledMapTileLayerForTileset(ground, terrain)' (no opacity needed)"), 1u);
  // The chunks are built again with the alpha.
  const auto& chunk = r.world().get<render::TilemapChunks>(layers["treetops"])->chunks.begin()->second;
  // The vertex alpha is a byte: 0.99 * 255 = 252.45, stored as 252.
  EXPECT_EQ(chunk.vertices[0].color[3], 252);
}

// Shows both sides of the bookkeeping: a tilemap that turns up after its map was handled is marked
// but keeps its colour, and the same tilemap gets its alpha once the map counts as unhandled
// again.
TEST_F(OpacityTest, ATileThatHasAColourKeepsItButForItsAlpha) {
  RenderApp r(folder_.root());
  folder_.write("maps/test.tmx", map_with(layer("canopy", 0.25f)));
  r.go(AppState::Connected);
  r.world().send_event(MapChangeEvent{1, "test", "", "", {}, {}});
  r.app.update(3);  // loaded, its layers built, then handled
  // A layer tilemap coloured before the opacity pass: built by hand, named like a canopy layer.
  const auto tinted = render::Color::srgba(0.2f, 0.4f, 0.6f, 1.0f);
  const engine::Entity tile = r.world().spawn(render::TilePos{0, 0}, render::TileColor{tinted});
  render::TileStorage storage(render::TilemapSize{1, 1});
  storage.set({0, 0}, tile);
  const engine::Entity tilemap = r.world().spawn(engine::Name{"TiledMapTileLayerForTileset(canopy, terrain)"}, storage);
  // The map has been handled already: a late tilemap is only marked.
  r.app.update();
  EXPECT_TRUE(r.world().has<LayerOpacityApplied>(tilemap));
  EXPECT_EQ(r.world().get<render::TileColor>(tile)->color, tinted);
  // Once the map is handled afresh, the colour keeps its space and components.
  r.world().remove<LayerOpacityApplied>(tilemap);
  r.world().resource_mut<OpacityProcessingState>()->processed_maps.clear();
  r.app.update();
  // Only the alpha goes from 1 to 0.25. The colour stays in sRGB, whereas a tile without one gets
  // a linear white.
  EXPECT_EQ(r.world().get<render::TileColor>(tile)->color, render::Color::srgba(0.2f, 0.4f, 0.6f, 0.25f));
}

// The ground layer sets no opacity, so the 0.5 on its four tiles can only come from the other
// layer.
TEST_F(OpacityTest, AnEmptyLayerNameMatchesEveryTilemap) {
  RenderApp r(folder_.root());
  auto layers = show(r, layer("ground", std::nullopt) + layer("", 0.5f));
  EXPECT_EQ(alphas(r, layers["ground"]), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
}

// The two counts sit on either side of the limit: with 10 layers each gets its line, with 11 none
// does. The layers are marked in both cases, so only the logging depends on the count.
TEST_F(OpacityTest, SkippedLinesOnlyForSmallMaps) {
  engine::log::set_filter("info,game::render=debug");
  for (int count : {10, 11}) {
    SCOPED_TRACE(count);
    RenderApp r(folder_.root());
    std::string layers;
    for (int i = 0; i < count; ++i) layers += layer("layer" + std::to_string(i), std::nullopt);
    engine::log::CaptureSink log;
    auto built = show(r, layers);
    EXPECT_EQ(built.size(), static_cast<std::size_t>(count));
    std::size_t skipped = 0;
    // The comparison adds 1 for a matching line and 0 for any other.
    for (const auto& line : log.messages(engine::log::Level::Debug, "game::render::map")) skipped += line.starts_with("  Skipped");
    EXPECT_EQ(skipped, count <= 10 ? static_cast<std::size_t>(count) : 0u);
    for (auto [name, e] : built) EXPECT_TRUE(r.world().has<LayerOpacityApplied>(e));
  }
}

}  // namespace
}  // namespace game::render::map
