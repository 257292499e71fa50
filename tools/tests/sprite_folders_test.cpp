// The sprite folders under assets/ are complete and consistent: every sheet description names a
// picture of exactly its frames, and every clip steps through frames that its sheet has.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/reflect/reflect.hpp"
#include "engine/ron/decode.hpp"
#include "engine/ron/parse.hpp"
#include "tools/sprites/sheets.hpp"

namespace {

namespace reflect = engine::reflect;

const std::filesystem::path kAssets = std::filesystem::path(TOVRIN_SOURCE_DIR) / "assets";

// The fields of a "<phase>.sheet.ron" file. The strings in fields() are the names in the file,
// tied to the members, so a change to the file format must be made there as well. check_sheet
// takes an unset padding or offset as 0.
struct SheetFile {
  std::string image;
  std::pair<uint32_t, uint32_t> tile_size{};
  uint32_t columns = 0;
  uint32_t rows = 0;
  std::optional<std::pair<uint32_t, uint32_t>> padding;
  std::optional<std::pair<uint32_t, uint32_t>> offset;

  static constexpr std::string_view type_name = "SheetFile";
  static constexpr auto fields() {
    return std::tuple{reflect::field("image", &SheetFile::image), reflect::field("tile_size", &SheetFile::tile_size),
                      reflect::field("columns", &SheetFile::columns), reflect::field("rows", &SheetFile::rows),
                      reflect::field("padding", &SheetFile::padding), reflect::field("offset", &SheetFile::offset)};
  }
};

struct ClipEntry {
  // Indices into the sheet of the clip's phase, counted from 0.
  std::vector<uint32_t> frames;
  double frame_seconds = 0;

  static constexpr std::string_view type_name = "ClipEntry";
  static constexpr auto fields() {
    return std::tuple{reflect::field("frames", &ClipEntry::frames),
                      reflect::field("frame_seconds", &ClipEntry::frame_seconds)};
  }
};

struct ClipsFile {
  // An ordered map: check_folder relies on walking the clips in the order of their names.
  std::map<std::string, ClipEntry> clips;

  static constexpr std::string_view type_name = "ClipsFile";
  static constexpr auto fields() { return std::tuple{reflect::field("clips", &ClipsFile::clips)}; }
};

// A file that cannot be opened reads as an empty string.
std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class T>
std::optional<T> read_ron(const std::filesystem::path& path) {
  // Two stages: the text is parsed into a document, then the document's value is decoded into T by
  // way of its type_name and fields(). A failure in either is recorded as a non-fatal test failure
  // with the path, and the caller gets nullopt, so callers need not report it again.
  const std::string text = read(path);
  auto document = engine::ron::parse(text);
  if (!document) {
    ADD_FAILURE() << path << ": " << document.error().message;
    return std::nullopt;
  }
  auto value = engine::ron::from_value<T>(document->value, document->extensions);
  if (!value) {
    ADD_FAILURE() << path << ": " << value.error().message;
    return std::nullopt;
  }
  return *value;
}

// Width and height from a PNG's header.
std::optional<std::pair<uint32_t, uint32_t>> png_size(const std::filesystem::path& path) {
  const std::string bytes = read(path);
  // A PNG opens with an 8-byte signature, whose bytes 1 to 3 are "PNG", then the IHDR chunk: its
  // length at 8, its type at 12, the width at 16 and the height at 20. Hence at least 24 bytes are
  // needed.
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0 || bytes.compare(12, 4, "IHDR") != 0) return std::nullopt;
  auto be32 = [&](std::size_t at) {
    uint32_t v = 0;
    // PNG numbers are big-endian: the bytes 0, 0, 1, 32 give 1 × 256 + 32 = 288. Without the cast
    // a byte of 128 or more could be sign-extended where char is signed, and would spoil the
    // higher bits.
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  return std::pair{be32(16), be32(20)};
}

// Checks one sheet description and returns its frame count (0 when broken).
uint32_t check_sheet(const std::filesystem::path& folder, std::string_view name) {
  const auto path = folder / (std::string(name) + ".sheet.ron");
  SCOPED_TRACE(path.string());
  // Tested first so that an absent file is reported as "missing" and not as a parse error on empty
  // text.
  if (!std::filesystem::exists(path)) {
    ADD_FAILURE() << "missing";
    return 0;
  }
  const auto sheet = read_ron<SheetFile>(path);
  if (!sheet) return 0;
  // The picture's path is relative to the folder of its description.
  const auto size = png_size(folder / sheet->image);
  if (!size) {
    ADD_FAILURE() << "no PNG picture at " << sheet->image;
    return 0;
  }
  const auto [pad_x, pad_y] = sheet->padding.value_or(std::pair<uint32_t, uint32_t>{0, 0});
  const auto [off_x, off_y] = sheet->offset.value_or(std::pair<uint32_t, uint32_t>{0, 0});
  EXPECT_GT(sheet->columns * sheet->rows, 0u);
  // Padding lies between frames only, so n columns have n − 1 gaps: 4 columns of 48 with a padding
  // of 2 need 4 × 48 + 3 × 2 = 198 pixels, plus the offset. A larger picture passes.
  EXPECT_GE(size->first, off_x + sheet->columns * sheet->tile_size.first + (sheet->columns - 1) * pad_x)
      << "frames reach past the picture's width";
  EXPECT_GE(size->second, off_y + sheet->rows * sheet->tile_size.second + (sheet->rows - 1) * pad_y)
      << "frames reach past the picture's height";
  // The described count is returned even when the picture is too small, so that check_folder can
  // still judge the clips against it.
  return sheet->columns * sheet->rows;
}

// Checks a sprite folder: the sheets `phases` and the clips file, whose clips are exactly
// `clip_names`, each naming frames of the sheet of its phase (the clip name up to its first "_").
void check_folder(const std::filesystem::path& root, const std::vector<std::string_view>& phases,
                  const std::vector<std::string>& clip_names) {
  SCOPED_TRACE(root.string());
  std::map<std::string, uint32_t, std::less<>> frames;
  // A broken sheet counts 0 frames, so the clips that use it fail below as well.
  for (std::string_view phase : phases) frames[std::string(phase)] = check_sheet(root, phase);
  const auto clips = read_ron<ClipsFile>(root / "animation.clips.ron");
  if (!clips) return;
  std::vector<std::string> names;
  for (const auto& [name, clip] : clips->clips) {
    names.push_back(name);
    // "idle_up" gives "idle". Without a "_" find returns npos and substr keeps the whole name, so
    // "cast" belongs to the sheet "cast".
    const std::string phase = name.substr(0, name.find('_'));
    const auto sheet = frames.find(phase);
    if (sheet == frames.end()) {
      ADD_FAILURE() << "clip " << name << " belongs to no sheet";
      continue;
    }
    EXPECT_FALSE(clip.frames.empty()) << name;
    EXPECT_GT(clip.frame_seconds, 0.0) << name;
    // With 36 frames the valid indices are 0 to 35.
    for (uint32_t f : clip.frames) EXPECT_LT(f, sheet->second) << "clip " << name << " names a frame its sheet lacks";
  }
  // Only the expected names need sorting, as the map has already delivered the others in order.
  // Comparing the full lists finds missing clips and surplus ones.
  std::vector<std::string> expected = clip_names;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

// Builds "<state>_<direction>" for each pair. A state's name must not contain "_" itself, because
// check_folder cuts the phase off at the first one.
std::vector<std::string> character_clips() {
  std::vector<std::string> names;
  for (auto state : tools::sprites::kCharacterStates) {
    for (const auto& d : tools::sprites::kDirections) names.push_back(std::string(state) + "_" + std::string(d.name));
  }
  return names;
}

void check_character(const std::string& folder) {
  // The braces around begin and end select the vector's iterator-pair constructor, so the phases
  // are all the states, not two elements.
  check_folder(kAssets / folder, {std::begin(tools::sprites::kCharacterStates), std::end(tools::sprites::kCharacterStates)},
               character_clips());
}

// The name fields of the content definitions that name their art.
template <const char* TypeName>
struct Named {
  std::string name;
  static constexpr std::string_view type_name = TypeName;
  static constexpr auto fields() { return std::tuple{reflect::field("name", &Named::name)}; }
};
// The sprite field of the definitions whose art lies in a folder named by it.
template <const char* TypeName>
struct WithSprite {
  // The tests use the name only to label failures; the sprite picks the folder.
  std::string name;
  std::string sprite;
  static constexpr std::string_view type_name = TypeName;
  static constexpr auto fields() {
    return std::tuple{reflect::field("name", &WithSprite::name), reflect::field("sprite", &WithSprite::sprite)};
  }
};
// Named arrays, because a string literal cannot be a template argument. Each array makes a
// separate type with its own type_name.
constexpr char kSpellDefinition[] = "SpellDefinition";
constexpr char kBuffDefinition[] = "BuffDefinition";

template <const char* TypeName>
struct WithImage {
  std::string name;
  // The path of the picture itself, relative to assets/, where a sprite names a folder.
  std::string image;
  static constexpr std::string_view type_name = TypeName;
  static constexpr auto fields() {
    return std::tuple{reflect::field("name", &WithImage::name), reflect::field("image", &WithImage::image)};
  }
};
constexpr char kItemDefinition[] = "ItemDefinition";

// An icon: a 64 × 64 PNG.
void check_icon(const std::filesystem::path& path) {
  const auto size = png_size(path);
  EXPECT_TRUE(size.has_value()) << path << " is missing or no PNG";
  // EXPECT_TRUE does not stop the function, so the size must be tested again before it is
  // dereferenced.
  if (size) {
    EXPECT_EQ(*size, (std::pair<uint32_t, uint32_t>{64, 64})) << path;
  }
}
constexpr char kMonsterDefinition[] = "MonsterDefinition";
constexpr char kNpcDefinition[] = "NpcDefinition";

// Every definition file of a kind below `folder` (the files ending in `ending`).
template <class T>
std::vector<T> definitions(const std::filesystem::path& folder, std::string_view ending) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().string().ends_with(ending)) paths.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting makes failures come in the same order on
  // each run.
  std::sort(paths.begin(), paths.end());
  std::vector<T> out;
  for (const auto& path : paths) {
    // A file that cannot be read has already been reported by read_ron and is left out, and the
    // rest are still checked.
    if (auto d = read_ron<T>(path)) out.push_back(*d);
  }
  // Without this, a wrong folder or ending would leave the callers' loops with nothing to check,
  // and they would pass.
  EXPECT_FALSE(out.empty()) << "no " << ending << " files below " << folder;
  return out;
}

// A character's folder name: its name in lower case, "_" for spaces.
std::string folder_name(std::string name) {
  // tolower is undefined for negative values, hence the cast to unsigned char first.
  for (char& c : name) c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

TEST(SpriteFolders, EverySpellHasItsProjectile) {
  for (const auto& spell : definitions<WithSprite<kSpellDefinition>>(kAssets / "spells", ".spell.ron")) {
    SCOPED_TRACE(spell.name);
    if (spell.sprite.empty()) continue;  // a spell without a picture is drawn with none
    const auto folder = kAssets / "spells" / spell.sprite;
    // Here each clip has the plain name of its phase, so it is checked against the sheet of the
    // same name.
    check_folder(folder, {std::begin(tools::sprites::kProjectilePhases), std::end(tools::sprites::kProjectilePhases)},
                 {"cast", "move", "hit", "idle"});
    check_icon(folder / "icon.png");
    // An impact sprite lives half a second; its clip ends before that.
    if (auto clips = read_ron<ClipsFile>(folder / "animation.clips.ron"); clips && clips->clips.contains("hit")) {
      const ClipEntry& hit = clips->clips.at("hit");
      // Frames times seconds per frame: 5 frames of 0.1 s just fit, 6 do not. The 1e-9 absorbs
      // floating-point rounding at exactly half a second.
      EXPECT_LE(static_cast<double>(hit.frames.size()) * hit.frame_seconds, 0.5 + 1e-9);
    }
  }
}

TEST(SpriteFolders, EveryBuffHasItsGroundAndActiveSpritesAndIcon) {
  for (const auto& buff : definitions<WithSprite<kBuffDefinition>>(kAssets / "buffs", ".buff.ron")) {
    SCOPED_TRACE(buff.name);
    // An empty sprite would make the path below point at the buffs folder itself.
    if (buff.sprite.empty()) continue;
    const auto folder = kAssets / "buffs" / buff.sprite;
    check_folder(folder, {"idle", "active"}, {"idle", "active"});
    check_icon(folder / "icon.png");
  }
}

TEST(SpriteFolders, EveryItemHasItsPicture) {
  for (const auto& item : definitions<WithImage<kItemDefinition>>(kAssets / "items", ".item.ron")) {
    SCOPED_TRACE(item.name);
    check_icon(kAssets / item.image);
  }
}

TEST(SpriteFolders, PlayersOfBothTeamsAndTheGhost) {
  // These folders are listed by hand, not derived from definition files, so a new player look must
  // be added here.
  for (const char* folder : {"player/A", "player/B", "player/ghost"}) check_character(folder);
}

TEST(SpriteFolders, EveryMonsterAndNpcHasItsCharacter) {
  for (const auto& m : definitions<Named<kMonsterDefinition>>(kAssets / "monsters", ".monster.ron")) {
    // The art is found by the name inside the definition, not by where that file lies: renaming a
    // monster means renaming its sprite folder too. The same holds for the NPCs below.
    check_character("monsters/" + folder_name(m.name));
  }
  for (const auto& n : definitions<Named<kNpcDefinition>>(kAssets / "npcs", ".npc.ron")) {
    check_character("npcs/" + folder_name(n.name));
  }
}

TEST(SpriteFolders, TheCheckFindsABrokenFolder) {
  // A clip past the end of its sheet, and a sheet whose frames do not fit its picture.
  const auto root = std::filesystem::temp_directory_path() / "tovrin_sprite_folder_check";
  // Clears what an interrupted run may have left; copy_file fails when its target exists.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  std::filesystem::copy_file(kAssets / "player/A/idle.png", root / "idle.png");
  // 4 × 9 tiles of 48 need 192 × 432 pixels, which is taller than the copied picture. The
  // temporary stream closes at the end of the statement, so the file is complete before the check
  // reads it.
  std::ofstream(root / "idle.sheet.ron") << "(image: \"idle.png\", tile_size: (48, 48), columns: 4, rows: 9)\n";
  // The sheet claims 4 × 9 = 36 frames, so frame 0 is valid and frame 40 is not.
  std::ofstream(root / "animation.clips.ron") << "(clips: {\"idle_up\": (frames: [0, 40], frame_seconds: 0.2)})\n";
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    // While the reporter is in scope, failures raised on this thread go into the array and do not
    // fail this test. The block ends before the EXPECTs below, which must count as real.
    check_folder(root, {"idle"}, {"idle_up"});
  }
  std::filesystem::remove_all(root);
  std::vector<std::string> messages;
  for (int i = 0; i < failures.size(); ++i) messages.push_back(failures.GetTestPartResult(i).message());
  auto mentions = [&](std::string_view what) {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& m) { return m.find(what) != std::string::npos; });
  };
  // Both messages can appear from one call only because check_sheet returns 36 in spite of the
  // height failure; a return of 0 would make frame 0 fail too.
  EXPECT_TRUE(mentions("past the picture's height"));
  EXPECT_TRUE(mentions("names a frame its sheet lacks"));
}

}  // namespace
