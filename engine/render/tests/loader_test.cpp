// The picture, sprite-sheet and clip loaders: a good file and each way a file can be wrong.

#include <gtest/gtest.h>

#include "engine/log/log.hpp"
#include "engine/render/tests/fixture.hpp"

namespace engine::render {
namespace {

using fixture::AssetFolder;

// Writes small pictures and RON files into a temporary folder, loads them through a headless app
// and checks the asset that comes out or the failure. A test writes its files first, then calls
// load(), which requests the asset, runs one app update and looks the result up. The kept handles
// let state_of() ask for the load state afterwards, and a log sink opened before a load catches
// the reason given. The refusals of bad PNG bytes are checked on decode_png directly.
class LoaderTest : public ::testing::Test {
 protected:
  LoaderTest() { fixture::build_headless(app_, folder_.root()); }

  // T must match the label in the path, as TextureAtlasLayout does for "#layout". Null means the
  // asset was not there after one update, which is how the tests see a failed load.
  template <class T>
  const T* load(const std::string& path) {
    held_.push_back(app_.world().resource<asset::AssetServer>().load_untyped(path, asset::asset_type<T>()));
    app_.update();
    return app_.world().resource<asset::Assets<T>>().get(held_.back().id());
  }
  // The index counts calls of load() from 0, so held_.size() - 1 is the latest one.
  asset::LoadState state_of(std::size_t i) { return app_.world().resource<asset::AssetServer>().load_state(held_[i].id()); }

  // Members are destroyed in reverse order: the handles go before the app, and the app before the
  // folder it reads from. Keep this order.
  AssetFolder folder_;
  App app_;
  std::vector<asset::UntypedHandle> held_;
};

TEST_F(LoaderTest, ASheetGivesItsPictureAndTheFramesRowByRow) {
  // The grid needs 2 + 3 × 4 + 2 × 1 = 16 pixels across and 1 + 2 × 3 + 2 = 9 down, so it fills
  // the height exactly and leaves 4 columns spare on the right.
  folder_.png("hero/idle.png", 20, 9);
  folder_.write("hero/idle.sheet.ron", R"((
      image: "idle.png",
      tile_size: (4, 3),
      columns: 3,
      rows: 2,
      padding: (1, 2),
      offset: (2, 1),
  ))");
  const TextureAtlasLayout* layout = load<TextureAtlasLayout>("hero/idle.sheet.ron#layout");
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->width, 20u);
  EXPECT_EQ(layout->height, 9u);
  ASSERT_EQ(layout->textures.size(), 6u);
  // A rectangle is left, top, right, bottom, with the far edges one past the last pixel: 2 + 4 = 6
  // and 1 + 3 = 4.
  EXPECT_EQ(layout->textures[0], (URect{2, 1, 6, 4}));
  EXPECT_EQ(layout->textures[2], (URect{12, 1, 16, 4}));  // the third column: 2 + 2 × (4 + 1)
  EXPECT_EQ(layout->textures[3], (URect{2, 6, 6, 9}));    // the second row: 1 + 3 + 2
  // The image name is taken relative to the sheet's own folder, so "idle.png" means hero/idle.png.
  // Had the rows been flipped, row 3 of 9 would hold 5 in its green byte.
  const Image* picture = load<Image>("hero/idle.sheet.ron#texture");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 20u);
  EXPECT_EQ(picture->rgba[(3 * 20 + 7) * 4 + 0], 7);  // pixel (7, 3) kept its place
  EXPECT_EQ(picture->rgba[(3 * 20 + 7) * 4 + 1], 3);
}

TEST_F(LoaderTest, PaddingAndOffsetAreOptional) {
  folder_.png("a.png", 8, 4);
  folder_.write("a.sheet.ron", R"((image: "a.png", tile_size: (4, 4), columns: 2, rows: 1))");
  const TextureAtlasLayout* layout = load<TextureAtlasLayout>("a.sheet.ron#layout");
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->textures, (std::vector<URect>{{0, 0, 4, 4}, {4, 0, 8, 4}}));
}

TEST_F(LoaderTest, EachFaultOfASheetFailsItsLoadNamingTheFault) {
  folder_.png("pic.png", 8, 8);
  folder_.write("outside.png", "");
  folder_.write("broken.png", "\x89PNG\r\n\x1a\n not really");
  struct Case {
    std::string text;
    // A part of the message that the last log record must contain, not the whole of it.
    std::string reason;
  };
  // Three columns of 4 need 12 pixels where the picture has 8; two columns fit until a padding of
  // 1 makes them 9. The huge tile guards the size sum: 4294967295 × 4294967295 wraps to 1 in 32
  // bits and would seem to fit.
  const std::vector<Case> cases = {
      {R"((image: "pic.png", tile_size: (0, 4), columns: 1, rows: 1))", "tile_size must not be 0"},
      {R"((image: "pic.png", tile_size: (4, 4), columns: 0, rows: 1))", "columns and rows must not be 0"},
      {R"((image: "pic.png", tile_size: (4, 4), columns: 3, rows: 1))", "needs 12 x 4 pixels; the picture is 8 x 8"},
      {R"((image: "pic.png", tile_size: (4, 4), columns: 2, rows: 2, padding: (1, 0)))", "needs 9 x 8 pixels"},
      {R"((image: "pic.png", tile_size: (4294967295, 4), columns: 4294967295, rows: 1))", "more than the 65536"},
      {R"((image: "missing.png", tile_size: (4, 4), columns: 1, rows: 1))", "image: sheets/missing.png"},
      {R"((image: "../../x.png", tile_size: (4, 4), columns: 1, rows: 1))", "leads out of the asset root"},
      {R"((image: "broken.png", tile_size: (4, 4), columns: 1, rows: 1))", "image broken.png: cannot"},
      {R"((image: "", tile_size: (4, 4), columns: 1, rows: 1))", "image must name"},
      {R"((image: "pic.png", tile_size: (4, 4), columns: 1))", "missing field `rows`"},
      {R"((image: "pic.png", tile_size: (4, 4, 4), columns: 1, rows: 1))", ""},
      {"not ron at all", ""},
  };
  // The sheets are written under sheets/ and name their pictures from there, so the pictures must
  // be there too. From that folder "../../x.png" climbs one level above the root.
  folder_.png("sheets/pic.png", 8, 8);
  folder_.write("sheets/broken.png", "\x89PNG\r\n\x1a\n not really");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = "sheets/s" + std::to_string(n++) + ".sheet.ron";
    folder_.write(path, c.text);
    // A new sink for each case, opened before the load, so the last record cannot come from an
    // earlier case.
    log::CaptureSink log;
    EXPECT_EQ(load<TextureAtlasLayout>(path + "#layout"), nullptr);
    EXPECT_EQ(state_of(held_.size() - 1), asset::LoadState::Failed);
    ASSERT_FALSE(log.records().empty());
    EXPECT_NE(log.records().back().message.find(c.reason), std::string::npos) << log.records().back().message;
  }
}

TEST_F(LoaderTest, PicturesThatAreNotPngsAreRefusedBeforeDecoding) {
  EXPECT_TRUE(std::holds_alternative<asset::LoadError>(decode_png("GIF89a")));
  EXPECT_TRUE(std::holds_alternative<asset::LoadError>(decode_png("")));
  const std::string truncated = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";
  EXPECT_TRUE(std::holds_alternative<asset::LoadError>(decode_png(truncated)));
  // A header that claims a picture wider than allowed is refused without decoding it.
  std::string huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\x00\x01\x00\x00\x00\x00\x00\x01\x08\x06\x00\x00\x00\x00\x00\x00\x00", 33);
  // The length of 33 is passed explicitly because the header holds zero bytes, at which a plain
  // literal would end.
  auto result = decode_png(huge);
  ASSERT_TRUE(std::holds_alternative<asset::LoadError>(result));
  EXPECT_NE(std::get<asset::LoadError>(result).reason.find("65536x1"), std::string::npos) << std::get<asset::LoadError>(result).reason;
}

TEST_F(LoaderTest, ClipsAreLabelledByName) {
  folder_.write("hero/animation.clips.ron", R"((
      clips: {
          "idle_up": (frames: [0, 1, 2, 3], frame_seconds: 0.15),
          "attack_down": (frames: [7], frame_seconds: 0.05),
      },
  ))");
  const AnimationClip* clip = load<AnimationClip>("hero/animation.clips.ron#idle_up");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->frames, (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_FLOAT_EQ(clip->frame_seconds, 0.15f);
  EXPECT_NE(load<AnimationClip>("hero/animation.clips.ron#attack_down"), nullptr);
  log::CaptureSink log;
  // The file itself is good and its other clips load; asking for a name it does not hold fails
  // only that request.
  EXPECT_EQ(load<AnimationClip>("hero/animation.clips.ron#walk_up"), nullptr);
  EXPECT_EQ(state_of(held_.size() - 1), asset::LoadState::Failed);
}

TEST_F(LoaderTest, EachFaultOfAClipFileFailsIt) {
  // Infinity is greater than zero, so a check for positive values alone would let it through. A
  // frame of -1 has no place among unsigned indices, and a name given twice fails the file instead
  // of one clip replacing the other.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"((clips: {"a": (frames: [], frame_seconds: 0.1)}))", "clip \"a\" has no frames"},
      {R"((clips: {"a": (frames: [1], frame_seconds: 0.0)}))", "frame_seconds must be a positive"},
      {R"((clips: {"a": (frames: [1], frame_seconds: -1.0)}))", "frame_seconds must be a positive"},
      {R"((clips: {"a": (frames: [1], frame_seconds: inf)}))", ""},
      {R"((clips: {"a": (frames: [1], frame_seconds: 0.1), "a": (frames: [2], frame_seconds: 0.1)}))", ""},
      {R"((clips: {"a": (frames: [-1], frame_seconds: 0.1)}))", ""},
  };
  int n = 0;
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text);
    const std::string path = "c" + std::to_string(n++) + ".clips.ron";
    folder_.write(path, text);
    log::CaptureSink log;
    EXPECT_EQ(load<AnimationClip>(path + "#a"), nullptr);
    ASSERT_FALSE(log.records().empty());
    EXPECT_NE(log.records().back().message.find(reason), std::string::npos) << log.records().back().message;
  }
}

}  // namespace
}  // namespace engine::render
