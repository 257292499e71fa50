// Reading the whole shipped content set: every definition file decoded and checked from memory,
// and the full start from Loading to Connecting through the asset server and the gate.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/assets/plugin.hpp"
#include "core/network/conditions.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/progress/plugin.hpp"
#include "engine/task/plugin.hpp"

namespace {

namespace fs = std::filesystem;
using namespace mechanics_core;

// The build has to define the macro; both the listing in shipped_files and the asset root of the
// start-up benchmark hang below this path.
const fs::path kRoot{TOVRIN_SOURCE_DIR};

struct ContentFile {
  fs::path path;
  std::string text;
};

// Texts are read whole before any timing starts, so the disk takes no part in the decoding
// benchmark.
std::vector<ContentFile> shipped_files() {
  std::vector<ContentFile> files;
  for (const auto& entry : fs::recursive_directory_iterator(kRoot / "assets")) {
    if (!entry.is_regular_file() || !entry.path().filename().native().ends_with(".ron")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files.push_back({entry.path(), text.str()});
  }
  return files;
}

// The file name's ending picks the reader: `coin.item.ron` goes to the item reader. No name can
// end in two of these suffixes, so the order of the tests does not matter.
bool read_any(const ContentFile& file) {
  const std::string name = file.path.filename().native();
  // Alternative 0 of a reader's result is taken as success; any other index counts as a failed
  // read.
  const auto ok = [](const auto& result) { return result.index() == 0; };
  if (name.ends_with("spell.ron")) return ok(spell::read_spell_definition(file.text));
  if (name.ends_with("buff.ron")) return ok(buff::read_buff_definition(file.text));
  if (name.ends_with("monster.ron")) return ok(monster::read_monster_definition(file.text));
  if (name.ends_with("item.ron")) return ok(item::read_item_definition(file.text));
  if (name.ends_with("npc.ron")) return ok(npc::read_npc_definition(file.text));
  return true;  // not a definition file
}

void BM_ReadShippedDefinitions(benchmark::State& state) {
  const std::vector<ContentFile> files = shipped_files();
  std::size_t bytes = 0;
  // Size of one pass over the files; multiplied by the iteration count it gives the bytes behind
  // the throughput figure.
  for (const auto& f : files) bytes += f.text.size();
  for (auto _ : state) {
    for (const auto& f : files) {
      if (!read_any(f)) state.SkipWithError("a shipped file does not read");
    }
  }
  state.counters["files"] = static_cast<double>(files.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ReadShippedDefinitions)->Unit(benchmark::kMicrosecond);

// App construction and plugin registration sit inside the timed loop, since each start needs a
// fresh app in Loading.
void BM_StartUpToConnecting(benchmark::State& state) {
  engine::log::set_filter("error");
  // The working directory belongs to the whole process, so it is kept here and put back after the
  // loop.
  const fs::path previous = fs::current_path();
  fs::current_path(kRoot);
  for (auto _ : state) {
    engine::App app;
    app.add_plugins(engine::StatesPlugin{},
                    engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Inline},
                    engine::asset::AssetPlugin{kRoot / "assets"});
    app.insert_state(state::ServerState::Loading);
    app.insert_state(state::GameState{state::game_state::Loading{}});
    app.add_plugins(engine::progress::ProgressPlugin<state::ServerState>{
        {{state::ServerState::Loading, state::ServerState::Migrating}}});
    monster::register_definition_loading(app, network::has_authority);
    spell::register_definition_loading(app, network::has_authority);
    buff::register_definition_loading(app, network::has_authority);
    item::register_definition_loading(app, network::has_authority);
    npc::register_definition_loading(app, network::has_authority);
    app.add_plugins(assets::AssetLoadPlugin{network::has_authority});
    // Three frames are just enough: the first requests the files, the second enters Migrating and
    // runs the gate, the third applies the move to Connecting. With two, the check below would
    // still see Migrating.
    app.update(3);
    if (app.world().resource<engine::State<state::ServerState>>().get() != state::ServerState::Connecting) {
      state.SkipWithError("the shipped content did not pass the gate");
    }
  }
  fs::current_path(previous);
}
BENCHMARK(BM_StartUpToConnecting)->Unit(benchmark::kMicrosecond);

}  // namespace
