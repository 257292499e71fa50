// Reading the shipped content: every ".ron" file below the asset root into a value tree, and the
// monster files on into typed records.

#include "engine/ron/ron.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using engine::reflect::field;

// One file held in memory, so that the timed loops do not touch the disk. The name is the bare
// file name and serves only error messages.
struct ContentFile {
  std::string name;
  std::string text;
};

// Searches the asset tree recursively and compares the ending with the file name alone, so
// "monster.ron" also takes cave_monster.ron. A missing directory throws from the iterator; one
// without matches gives an empty vector, which both benchmarks check for.
std::vector<ContentFile> load_content(std::string_view ending) {
  std::vector<ContentFile> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(TOVRIN_ASSETS_DIR)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || !name.ends_with(ending)) continue;
    // Binary mode keeps the bytes as stored, with no line-end translation, so text.size() suits
    // the byte rate.
    std::ifstream in(entry.path(), std::ios::binary);
    files.push_back({name, std::string(std::istreambuf_iterator<char>(in), {})});
  }
  return files;
}

// The shape of a monster file, as the game's monster record describes it.
struct Pool {
  uint32_t current{};
  uint32_t regen{};
  uint32_t max{};
  static constexpr std::string_view type_name = "Pool";
  // The decoder matches these names, not their order. No member is optional, so a file that leaves
  // one out fails to read.
  static constexpr auto fields() {
    return std::tuple{field("current", &Pool::current), field("regen", &Pool::regen), field("max", &Pool::max)};
  }
};

// All ten are unsigned, so the decoder refuses a value written with a sign, even +5.
struct Stats {
  uint32_t physical_attack{}, physical_defense{}, magical_attack{}, magical_defense{}, cast_time{},
      cooldown_reduction{}, crit_chance{}, evasion{}, attack_speed{}, speed{};
  static constexpr std::string_view type_name = "Stats";
  static constexpr auto fields() {
    return std::tuple{field("physical_attack", &Stats::physical_attack),
                      field("physical_defense", &Stats::physical_defense),
                      field("magical_attack", &Stats::magical_attack),
                      field("magical_defense", &Stats::magical_defense),
                      field("cast_time", &Stats::cast_time),
                      field("cooldown_reduction", &Stats::cooldown_reduction),
                      field("crit_chance", &Stats::crit_chance),
                      field("evasion", &Stats::evasion),
                      field("attack_speed", &Stats::attack_speed),
                      field("speed", &Stats::speed)};
  }
};

struct Monster {
  uint32_t id{};
  std::string name;
  uint32_t xp{};
  uint32_t level{};
  Pool health, stamina, mana;
  Stats stats;
  float aggro_range{};
  // Written as a tuple of exactly two numbers; whole decimal numbers are accepted too, as in (1,
  // 2.5).
  std::tuple<float, float> size{};
  // An empty list has to be written as []; leaving the field out is an error.
  std::vector<uint32_t> spell_ids;
  std::vector<uint32_t> item_ids;
  // Compared with the name written before the parentheses. A file may say MonsterDefinition(...)
  // or give no name, but Monster(...) is refused.
  static constexpr std::string_view type_name = "MonsterDefinition";
  static constexpr auto fields() {
    return std::tuple{field("id", &Monster::id),           field("name", &Monster::name),
                      field("xp", &Monster::xp),           field("level", &Monster::level),
                      field("health", &Monster::health),   field("stamina", &Monster::stamina),
                      field("mana", &Monster::mana),       field("stats", &Monster::stats),
                      field("aggro_range", &Monster::aggro_range), field("size", &Monster::size),
                      field("spell_ids", &Monster::spell_ids),     field("item_ids", &Monster::item_ids)};
  }
};

void ParseShippedContent(benchmark::State& state) {
  const std::vector<ContentFile> files = load_content(".ron");
  if (files.empty()) {
    state.SkipWithError("no content files found");
    return;
  }
  std::size_t bytes = 0;
  for (const ContentFile& file : files) bytes += file.text.size();
  for (auto _ : state) {
    for (const ContentFile& file : files) {
      auto document = engine::ron::parse(file.text);
      if (!document) state.SkipWithError((file.name + ": " + document.error().to_string()).c_str());
      // Keeps the compiler from dropping a parse whose result is unused. The tree is also freed
      // inside the loop, so that cost is in the time.
      benchmark::DoNotOptimize(document);
    }
  }
  // One iteration covers the whole set: 100 iterations over 3 files count as 300 items.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * files.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(ParseShippedContent);

void ReadShippedMonsters(benchmark::State& state) {
  const std::vector<ContentFile> files = load_content("monster.ron");
  if (files.empty()) {
    state.SkipWithError("no monster files found");
    return;
  }
  for (auto _ : state) {
    for (const ContentFile& file : files) {
      // Starts from the text each time, so the figure is not for decoding alone.
      auto monster = engine::ron::from_str<Monster>(file.text);
      if (!monster) state.SkipWithError((file.name + ": " + monster.error().to_string()).c_str());
      benchmark::DoNotOptimize(monster);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * files.size()));
}
BENCHMARK(ReadShippedMonsters);

}  // namespace
