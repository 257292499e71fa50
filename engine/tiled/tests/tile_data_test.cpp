/*
 * Checks how raw gids split into id and flip flags, and how decode_tiles turns csv or base64 text
 * into tiles or an error. Valid binary input is built by the helpers, which pack gids, compress
 * them and write base64, so each round trip compares the result with decode_gid applied to the
 * same numbers. Many failure tests compare the whole message, so rewording an error in the decoder
 * means changing the expectation here too.
 */
#include "engine/tiled/tile_data.hpp"

#include "engine/tiled/tests/compress.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace engine::tiled {
namespace {

using ::testing::HasSubstr;
using testing::Bytes;
using testing::compress;
using testing::encode;

// Plain base64 is listed with the compressed formats because all four share the final size check;
// tests about streams alone name the three compressions themselves.
constexpr Compression kAllBinary[] = {Compression::None, Compression::Zlib, Compression::Gzip, Compression::Zstd};

TEST(DecodeGid, SeparatesTheFourFlipFlagsFromTheId) {
  EXPECT_EQ(decode_gid(7), (TileRef{7, {}}));
  EXPECT_EQ(decode_gid(0x8000'0007u), (TileRef{7, {.horizontal = true}}));
  EXPECT_EQ(decode_gid(0x4000'0007u), (TileRef{7, {.vertical = true}}));
  EXPECT_EQ(decode_gid(0x2000'0007u), (TileRef{7, {.diagonal = true}}));
  EXPECT_EQ(decode_gid(0x1000'0007u), (TileRef{7, {.rotated_hex_120 = true}}));
  // Flags are kept even when the id is 0, so such a tile still counts as empty() but does not
  // equal a default TileRef.
  EXPECT_EQ(decode_gid(0xF000'0000u), (TileRef{0, {true, true, true, true}}));
  EXPECT_EQ(decode_gid(0x0FFF'FFFFu).gid, 0x0FFF'FFFFu);
}

TEST(DecodeTiles, EveryBinaryFormatRoundTrips) {
  // Six gids fill the 3 × 2 layer. They include an empty tile, the largest id, and 0x6000'0003,
  // which is id 3 with both the vertical and diagonal flags.
  const std::vector<uint32_t> gids = {1, 0x8000'0002u, 0, 0x6000'0003u, 0x0FFF'FFFFu, 9};
  for (Compression c : kAllBinary) {
    Result<std::vector<TileRef>> tiles = decode_tiles(encode(gids, c), Encoding::Base64, c, 3, 2);
    ASSERT_TRUE(tiles) << tiles.error().message;
    ASSERT_EQ(tiles->size(), 6u);
    for (std::size_t i = 0; i < gids.size(); ++i) EXPECT_EQ((*tiles)[i], decode_gid(gids[i])) << i;
  }
}

TEST(DecodeTiles, Base64MayBeWrappedInWhitespace) {
  const std::string text = "\n   " + encode({1, 2, 3}, Compression::Zlib) + "\n  ";
  Result<std::vector<TileRef>> tiles = decode_tiles(text, Encoding::Base64, Compression::Zlib, 3, 1);
  ASSERT_TRUE(tiles) << tiles.error().message;
  EXPECT_EQ((*tiles)[2].gid, 3u);
}

TEST(DecodeTiles, SizeMustBeWidthTimesHeightInEveryFormat) {
  for (Compression c : kAllBinary) {
    // Six tiles need 24 bytes; these counts give 20 and 28. Too much compressed data fails as
    // "more than 24 bytes", the other cases as "expected 24 bytes", so the test looks only for the
    // part both share.
    for (std::size_t count : {5u, 7u}) {
      Result<std::vector<TileRef>> tiles =
          decode_tiles(encode(std::vector<uint32_t>(count, 1), c), Encoding::Base64, c, 3, 2);
      ASSERT_FALSE(tiles) << count;
      EXPECT_THAT(tiles.error().message, HasSubstr("24 bytes")) << tiles.error().message;
    }
  }
  // Five bytes hold one whole gid and a leftover byte. The size is compared in bytes, so the
  // leftover is reported rather than rounded away.
  Result<std::vector<TileRef>> odd = decode_tiles(testing::base64({1, 0, 0, 0, 2}), Encoding::Base64,
                                                  Compression::None, 1, 1);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().message, "base64 tile data holds 5 bytes, expected 4 bytes (1 × 1 tiles)");
}

// A small stream that inflates to far more than the layer can hold is stopped at the layer's size.
TEST(DecodeTiles, DecompressionStopsAtTheLayerSize) {
  const Bytes huge(64u << 20, 0);  // 64 MiB of zeros: a few kilobytes once compressed
  for (Compression c : {Compression::Zlib, Compression::Gzip, Compression::Zstd}) {
    const std::string text = testing::base64(compress(huge, c));
    ASSERT_LT(text.size(), 1u << 20);
    // Four tiles make a limit of 16 bytes, so the output buffer stops at 17 of the 64 MiB.
    Result<std::vector<TileRef>> tiles = decode_tiles(text, Encoding::Base64, c, 2, 2);
    ASSERT_FALSE(tiles);
    EXPECT_THAT(tiles.error().message, HasSubstr("decompresses to more than 16 bytes"));
  }
}

TEST(DecodeTiles, CorruptAndTruncatedStreamsFail) {
  // 64 gids are exactly the 256 bytes of an 8 × 8 layer, so a failure below comes from the damaged
  // stream and not from a wrong layer size.
  const Bytes plain = testing::gid_bytes(std::vector<uint32_t>(64, 0x1234'5678u));
  for (Compression c : {Compression::Zlib, Compression::Gzip, Compression::Zstd}) {
    Bytes corrupt = compress(plain, c);
    // Damage starts a third of the way in, past the leading header bytes. Where the decoder
    // notices it depends on the format, hence the two accepted messages.
    for (std::size_t i = corrupt.size() / 3; i < corrupt.size(); i += 2) corrupt[i] ^= 0x5A;
    Result<std::vector<TileRef>> bad = decode_tiles(testing::base64(corrupt), Encoding::Base64, c, 8, 8);
    ASSERT_FALSE(bad);
    EXPECT_THAT(bad.error().message, ::testing::AnyOf(HasSubstr("corrupt"), HasSubstr("ends early")));

    Bytes truncated = compress(plain, c);
    // In a zlib stream the last four bytes are the checksum, so every tile may already be decoded
    // when the input runs out; that must still be an error.
    truncated.resize(truncated.size() - 4);
    Result<std::vector<TileRef>> cut = decode_tiles(testing::base64(truncated), Encoding::Base64, c, 8, 8);
    ASSERT_FALSE(cut);
    EXPECT_THAT(cut.error().message, ::testing::AnyOf(HasSubstr("ends early"), HasSubstr("corrupt")));

    Result<std::vector<TileRef>> empty = decode_tiles("", Encoding::Base64, c, 8, 8);
    EXPECT_FALSE(empty);
  }
  Bytes wrong_header = compress(plain, Compression::Gzip);
  Result<std::vector<TileRef>> gzip_as_zlib =
      decode_tiles(testing::base64(wrong_header), Encoding::Base64, Compression::Zlib, 8, 8);
  ASSERT_FALSE(gzip_as_zlib);
  // The text in parentheses is zlib's own message, passed through by the decoder.
  EXPECT_EQ(gzip_as_zlib.error().message, "zlib tile data is corrupt (incorrect header check)");
}

TEST(DecodeTiles, BytesAfterTheZlibStreamFail) {
  Bytes stream = compress(testing::gid_bytes({1, 2}), Compression::Zlib);
  // The two gids already fill the 2 × 1 layer, so only the check for unread input can catch this
  // byte.
  stream.push_back(0);
  Result<std::vector<TileRef>> tiles = decode_tiles(testing::base64(stream), Encoding::Base64, Compression::Zlib, 2, 1);
  ASSERT_FALSE(tiles);
  EXPECT_EQ(tiles.error().message, "zlib tile data has 1 stray bytes after its end");
}

TEST(DecodeTiles, InvalidBase64Fails) {
  // In order: a character outside the alphabet, an unfinished group, data after padding, padding
  // after one symbol, padding with no group open, and a group after a padded one.
  for (std::string_view text : {"AAAA*AAA", "AAAAA", "AA=A", "A===", "AAAA=", "AA==AAAA"}) {
    Result<std::vector<TileRef>> tiles = decode_tiles(text, Encoding::Base64, Compression::None, 1, 1);
    ASSERT_FALSE(tiles) << text;
    EXPECT_EQ(tiles.error().message, "base64 tile data is not valid base64") << text;
  }
}

TEST(DecodeTiles, CsvReadsRowsWithFlipFlags) {
  // 2147483651 is 0x8000'0003: id 3 with the horizontal flag. The line break after "2," belongs to
  // the next field and is trimmed there.
  Result<std::vector<TileRef>> tiles = decode_tiles("\n1,2,\n 2147483651 , 0\n", Encoding::Csv, Compression::None, 2, 2);
  ASSERT_TRUE(tiles) << tiles.error().message;
  EXPECT_EQ(*tiles, (std::vector<TileRef>{{1, {}}, {2, {}}, {3, {.horizontal = true}}, {0, {}}}));
}

TEST(DecodeTiles, CsvFaults) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // A trailing comma opens a fifth, empty field, which is reported as a bad id because fields are
  // parsed before they are counted. 4294967296 is 2^32, one more than a gid can hold.
  const Case cases[] = {
      {"1,2,3", "csv tile data holds 3 tiles, expected 4 (2 × 2)"},
      {"1,2,3,4,5", "csv tile data holds more than 4 tiles (2 × 2)"},
      {"1,2,x,4", "csv tile data holds \"x\" where a tile id belongs (tile 3)"},
      {"1,,3,4", "csv tile data holds \"\" where a tile id belongs (tile 2)"},
      {"1,2,3,4,", "csv tile data holds \"\" where a tile id belongs (tile 5)"},
      {"1,-2,3,4", "csv tile data holds \"-2\" where a tile id belongs (tile 2)"},
      {"1,2,3,4294967296", "csv tile data holds \"4294967296\" where a tile id belongs (tile 4)"},
      {"  ", "csv tile data holds 0 tiles, expected 4 (2 × 2)"},
  };
  for (const Case& c : cases) {
    Result<std::vector<TileRef>> tiles = decode_tiles(c.text, Encoding::Csv, Compression::None, 2, 2);
    ASSERT_FALSE(tiles) << c.text;
    EXPECT_EQ(tiles.error().message, c.error);
  }
}

// A layer that claims to be enormous costs nothing until its data shows up.
TEST(DecodeTiles, ClaimedSizeAllocatesNothingUpFront) {
  // The claimed layer has 10^10 tiles, or 40 GB of gids, while the data holds a single one.
  for (Compression c : kAllBinary) {
    Result<std::vector<TileRef>> tiles =
        decode_tiles(encode({1}, c), Encoding::Base64, c, 100'000u, 100'000u);
    ASSERT_FALSE(tiles);
  }
  Result<std::vector<TileRef>> csv = decode_tiles("1", Encoding::Csv, Compression::None, 100'000u, 100'000u);
  ASSERT_FALSE(csv);
  EXPECT_THAT(csv.error().message, HasSubstr("holds 1 tiles"));
}

}  // namespace
}  // namespace engine::tiled
