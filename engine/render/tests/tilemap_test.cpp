// Tile maps: Tiled maps built as layer tilemaps below their map entity, and the static chunks
// built again only where a tile changed.

#include <gtest/gtest.h>

#include "engine/ecs/name.hpp"
#include "engine/render/tests/fixture.hpp"
#include "engine/tiled/tests/compress.hpp"

namespace engine::render {
namespace {

using fixture::AssetFolder;

// A 3 × 2 map of 4 × 4 pixel tiles: "ground" (csv, every tile), "trees" (zstd, two tiles, one of
// them flipped horizontally), an object layer, and a hidden layer.
std::string map_text() {
  const std::string trees = tiled::testing::encode({0, 3, 0, 0x80000000u | 4, 0, 0}, tiled::Compression::Zstd);
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" renderorder="right-down" width="3" height="2" tilewidth="4" tileheight="4" infinite="0">
 <tileset firstgid="1" source="tiles.tsx"/>
 <layer id="1" name="ground" width="3" height="2">
  <data encoding="csv">1,2,1,
2,1,2</data>
 </layer>
 <objectgroup id="2" name="Walls"/>
 <layer id="3" name="trees" width="3" height="2" opacity="0.5">
  <data encoding="base64" compression="zstd">)" +
         trees + R"(</data>
 </layer>
 <layer id="4" name="secret" width="3" height="2" visible="0">
  <data encoding="csv">1,1,1,1,1,1</data>
 </layer>
</map>
)";
}

class TilemapTest : public ::testing::Test {
 protected:
  TilemapTest() {
    folder_.png("maps/tiles.png", 8, 8);
    folder_.write("maps/tiles.tsx", R"(<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.10" name="terrain" tilewidth="4" tileheight="4" tilecount="4" columns="2">
 <image source="tiles.png" width="8" height="8"/>
</tileset>
)");
    folder_.write("maps/small.tmx", map_text());
    fixture::build_headless(app_, folder_.root());
  }

  Entity spawn_map(Transform at = Transform::identity()) {
    auto handle = app_.world().resource<asset::AssetServer>().load<TiledMap>("maps/small.tmx");
    return app_.world().spawn(spatial(at), TiledMapHandle{handle}, TiledMapLayout{}, TilemapRenderSettings{});
  }
  std::vector<Entity> layers(Entity root) {
    const TiledMapLayers* built = app_.world().get<TiledMapLayers>(root);
    return built ? built->tilemaps : std::vector<Entity>{};
  }

  AssetFolder folder_;
  App app_;
};

TEST_F(TilemapTest, TheVisibleTileLayersBecomeNamedTilemapsCentredOnTheMap) {
  Entity root = spawn_map();
  app_.update(3);
  const std::vector<Entity> tilemaps = layers(root);
  ASSERT_EQ(tilemaps.size(), 2u);
  EXPECT_EQ(app_.world().get<Name>(tilemaps[0])->value, "TiledMapTileLayerForTileset(ground, terrain)");
  EXPECT_EQ(app_.world().get<Name>(tilemaps[1])->value, "TiledMapTileLayerForTileset(trees, terrain)");
  // The grid centred: the first tile's centre 4 left and 2 down of the map's origin; layers 1.0
  // apart in file order (the object layer counts).
  const Transform* ground = app_.world().get<Transform>(tilemaps[0]);
  EXPECT_EQ(ground->translation, (Vec3{-4, -2, 0}));
  EXPECT_EQ(app_.world().get<Transform>(tilemaps[1])->translation, (Vec3{-4, -2, 2}));
  EXPECT_EQ(*app_.world().get<Parent>(tilemaps[0]), Parent{root});

  // Tile positions count rows from the bottom; the zstd layer's tiles and flips are kept.
  const TileStorage& trees = *app_.world().get<TileStorage>(tilemaps[1]);
  ASSERT_TRUE(trees.get({1, 1}).has_value());  // top row, second column: gid 3
  EXPECT_EQ(app_.world().get<TileTextureIndex>(*trees.get({1, 1}))->value, 2u);
  ASSERT_TRUE(trees.get({0, 0}).has_value());  // bottom row, first column: gid 4 flipped
  EXPECT_TRUE(app_.world().get<TileFlip>(*trees.get({0, 0}))->x);
  EXPECT_FALSE(trees.get({2, 0}).has_value());
  // Opacity is the game's business: the tiles carry no colour.
  EXPECT_FALSE(app_.world().has<TileColor>(*trees.get({1, 1})));
}

TEST_F(TilemapTest, ChunkVerticesLieOnTheGridAndTakeTheirTileOfTheTileset) {
  Entity root = spawn_map(Transform::from_xyz(100, 50, 0).with_scale({2, 2, 1}));
  app_.update(3);
  const Entity ground = layers(root).at(0);
  const TilemapChunks& chunks = *app_.world().get<TilemapChunks>(ground);
  ASSERT_EQ(chunks.chunks.size(), 1u);
  const auto& vertices = chunks.chunks.begin()->second.vertices;
  ASSERT_EQ(vertices.size(), 6u * 4);
  // Tile (0, 0) is the bottom-left one: the file's second row starts with gid 2 (tileset tile 1,
  // the picture's pixels 4..8 across, 0..4 down).
  EXPECT_FLOAT_EQ(vertices[0].x, -2.0f);
  EXPECT_FLOAT_EQ(vertices[0].y, -2.0f);
  EXPECT_FLOAT_EQ(vertices[2].x, 2.0f);
  EXPECT_FLOAT_EQ(vertices[2].y, 2.0f);
  EXPECT_NEAR(vertices[0].u, 4.0f / 8, 0.01f);
  EXPECT_NEAR(vertices[0].v, 4.0f / 8, 0.01f);
  EXPECT_GT(vertices[0].u, 4.0f / 8);  // inset
  // In the world: the map is 12 × 8 pixels, 24 × 16 units at scale 2, centred on (100, 50).
  const GlobalTransform& g = *app_.world().get<GlobalTransform>(ground);
  const Vec3 bottom_left = g.transform_point({vertices[0].x, vertices[0].y, 0});
  EXPECT_EQ(bottom_left, (Vec3{88, 42, 0}));
  const Vec3 far_corner = g.transform_point({vertices[4 * 5 + 2].x, vertices[4 * 5 + 2].y, 0});
  EXPECT_EQ(far_corner, (Vec3{112, 58, 0}));
}

TEST_F(TilemapTest, AChangedTileRebuildsOnlyItsChunk) {
  // Chunks of 2 × 1 tiles: the 3 × 2 ground layer has four.
  auto handle = app_.world().resource<asset::AssetServer>().load<TiledMap>("maps/small.tmx");
  Entity root = app_.world().spawn(spatial(), TiledMapHandle{handle}, TiledMapLayout{},
                                   TilemapRenderSettings{{2, 1}, false});
  app_.update(3);
  const Entity ground = layers(root).at(0);
  auto chunks = [&]() -> const TilemapChunks& { return *app_.world().get<TilemapChunks>(ground); };
  ASSERT_EQ(chunks().chunks.size(), 4u);
  const uint64_t builds = chunks().builds;
  const auto versions = [&] {
    std::map<std::pair<uint32_t, uint32_t>, uint64_t> v;
    for (const auto& [key, chunk] : chunks().chunks) v[key] = chunk.version;
    return v;
  };
  const auto before = versions();
  app_.update();
  EXPECT_EQ(chunks().builds, builds) << "nothing changed, nothing is built";

  const Entity tile = *app_.world().get<TileStorage>(ground)->get({2, 1});
  app_.world().insert(tile, TileColor{Color::srgba(1, 1, 1, 0.5f)});
  app_.update();
  EXPECT_EQ(chunks().builds, builds + 1);
  auto after = versions();
  const std::pair<uint32_t, uint32_t> changed{1, 1}, untouched{0, 0};
  EXPECT_EQ(after[changed], before.at(changed) + 1);
  EXPECT_EQ(after[untouched], before.at(untouched));
  const auto& rebuilt = chunks().chunks.at({1, 1}).vertices;
  ASSERT_EQ(rebuilt.size(), 4u);  // tile (2, 1) alone in its chunk
  EXPECT_EQ(rebuilt[0].color, (std::array<uint8_t, 4>{255, 255, 255, 128}));

  // Losing the colour draws it white again.
  app_.world().remove<TileColor>(tile);
  app_.update();
  EXPECT_EQ(chunks().builds, builds + 2);
  EXPECT_EQ(chunks().chunks.at({1, 1}).vertices[0].color, (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST_F(TilemapTest, TileChunksDrawUnderEverySpriteInLayerOrder) {
  Entity root = spawn_map();
  app_.world().spawn(camera_2d());
  app_.update(3);
  const DrawList& list = app_.world().resource<DrawList>();
  ASSERT_EQ(list.background.size(), 2u);
  EXPECT_EQ(list.background[0].tilemap, layers(root)[0]);
  EXPECT_EQ(list.background[1].tilemap, layers(root)[1]);
  EXPECT_EQ(list.background[1].vertex_count, 8u);
  EXPECT_EQ(list.draw_calls(), 2u);
}

TEST_F(TilemapTest, AMapEntityGoneBeforeItsLayersArriveTakesThemWithIt) {
  Entity root = spawn_map();
  app_.update(2);  // loaded; the layers are built at the end of this update
  ASSERT_FALSE(layers(root).empty());
  const std::size_t entities = app_.world().entity_count();
  app_.world().despawn_recursive(root);
  EXPECT_EQ(app_.world().entity_count(), entities - 11);  // the map, two tilemaps, eight tiles

  // The same within one update: the map goes while its layers are being made.
  Entity again = spawn_map();
  app_.add_systems(Update, system([again](Commands commands, Query<const TiledMapHandle&> maps) {
                             if (!maps.is_empty()) commands.entity(again).despawn_recursive();
                           }).before(spawn_tiled_map_layers));
  app_.update(3);
  Query<Entity, With<TilemapChunks>> left(app_.world());
  EXPECT_TRUE(left.is_empty());
}

}  // namespace
}  // namespace engine::render
