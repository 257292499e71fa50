// The checked-in sounds and music are exactly what the generator makes today (change the generator
// and run it again, never edit its output), and they keep the game's rules for sound: every spell
// has its three sounds, peaks at −6 dBFS, no offset, quiet ends, loops of whole bars longer than
// 30 s that join without a click.

#include "tools/sounds/sounds.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "engine/audio/source.hpp"

namespace tools::sounds {
namespace {

namespace fs = std::filesystem;
const fs::path kAssets = fs::path(TOVRIN_SOURCE_DIR) / "assets";

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(GeneratedSounds, CheckedInFilesAreUpToDate) {
  for (const File& file : make_all()) {
    SCOPED_TRACE(file.path);
    EXPECT_TRUE(read(kAssets / file.path) == file.bytes) << "run: target/debug/make_sounds assets";
  }
}

TEST(GeneratedSounds, EverySpellHasItsCastFlightAndImpact) {
  std::set<std::string> paths;
  for (const Clip& clip : effects()) paths.insert(clip.path);
  const std::regex name_line(R"re(\n\s*name:\s*"([^"]*)")re");
  int spells = 0;
  for (const auto& entry : fs::directory_iterator(kAssets / "spells")) {
    const std::string definition = read(entry.path() / "definition.spell.ron");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(definition, m, name_line)) << entry.path();
    std::string name = m[1];
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* sound : {"cast.wav", "move.wav", "hit.wav"}) {
      EXPECT_TRUE(paths.contains("spells/" + name + "/" + sound)) << name << " " << sound;
    }
    ++spells;
  }
  EXPECT_GT(spells, 0);
  for (const char* sound : {"swing.wav", "swing2.wav", "hit.wav", "critical.wav", "dashing.wav", "meditating.wav"}) {
    EXPECT_TRUE(paths.contains(std::string("player/sounds/") + sound)) << sound;
  }
}

struct Levels {
  int peak = 0;
  double mean = 0.0;
};
Levels levels(const std::vector<int16_t>& samples, std::size_t channels, std::size_t channel) {
  Levels l;
  double sum = 0.0;
  for (std::size_t i = channel; i < samples.size(); i += channels) {
    l.peak = std::max(l.peak, std::abs(static_cast<int>(samples[i])));
    sum += samples[i];
  }
  l.mean = sum / static_cast<double>(samples.size() / channels);
  return l;
}

TEST(GeneratedSounds, EffectsPeakAtMinusSixDecibelsWithoutOffsetAndEndQuietly) {
  for (const Clip& clip : effects()) {
    SCOPED_TRACE(clip.path);
    ASSERT_EQ(clip.channels, 1);
    const double seconds = static_cast<double>(clip.samples.size()) / 44100.0;
    EXPECT_GE(seconds, 0.15);
    EXPECT_LE(seconds, 5.0);
    const Levels l = levels(clip.samples, 1, 0);
    EXPECT_EQ(l.peak, kPeak);
    EXPECT_LT(std::abs(l.mean), 0.01 * kPeak);
    EXPECT_LE(std::abs(clip.samples.front()), 64);
    EXPECT_LE(std::abs(clip.samples.back()), 64);
  }
}

// How far the last sample frame is from the first, against the usual step between neighbours
// around the join: a click is a step far beyond them.
void expect_seamless(const std::vector<int16_t>& samples, std::size_t frames) {
  for (std::size_t c = 0; c < 2; ++c) {
    auto at = [&](std::size_t i) { return static_cast<double>(samples[(i % frames) * 2 + c]); };
    double usual = 0.0;
    constexpr std::size_t kAround = 256;
    for (std::size_t i = frames - kAround; i < frames + kAround; ++i) {
      if (i != frames - 1) usual = std::max(usual, std::abs(at(i + 1) - at(i)));
    }
    const double join = std::abs(at(frames) - at(frames - 1));
    EXPECT_LE(join, usual * 1.5 + 8.0) << "channel " << c;
  }
}

TEST(GeneratedSounds, MusicLoopsAreWholeBarsOfMoreThanThirtySecondsAndJoinWithoutAClick) {
  for (const Loop& loop : music()) {
    SCOPED_TRACE(loop.clip.path);
    ASSERT_EQ(loop.clip.channels, 2);
    const std::size_t frames = loop.clip.samples.size() / 2;
    EXPECT_EQ(frames, loop.bar_frames * loop.bars);
    EXPECT_GE(frames, 30u * 44100u);
    for (std::size_t c = 0; c < 2; ++c) {
      const Levels l = levels(loop.clip.samples, 2, c);
      EXPECT_LE(l.peak, kPeak);
      EXPECT_GT(l.peak, kPeak / 2);
      EXPECT_LT(std::abs(l.mean), 0.01 * kPeak);
    }
    expect_seamless(loop.clip.samples, frames);

    // The checked-in file (the same bytes as the generator's, above) keeps the length to the
    // frame, and the join.
    auto decoded = engine::audio::decode_ogg(read(kAssets / loop.clip.path));
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->frames(), frames);
    expect_seamless(*decoded->samples, decoded->frames());
  }
}

}  // namespace
}  // namespace tools::sounds
