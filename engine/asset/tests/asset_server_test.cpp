/*
 * Drives the asset server by hand, without an app, and checks what can be seen from outside: load
 * states, store contents, events, log messages and how often each file was read. Tests write files
 * below a temporary root and call load(); apply() then runs the queued reads and moves the results
 * into the stores, and end_frame() frees what no strong handle holds. Since the fixture's pool is
 * manual, nothing happens between these calls, and a test can look at each stage. Path parsing,
 * type names and a bare store are tested on their own.
 */
#include "engine/asset/asset_server.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/asset/asset_path.hpp"
#include "engine/log/log.hpp"
#include "engine/task/task_pool.hpp"

namespace engine::asset {
namespace {

namespace fs = std::filesystem;
using log::CaptureSink;
using log::Level;

// Spell, Item and Note have the same shape but are distinct types, so a file that yields one of
// them can be requested as another to provoke a type mismatch.
struct Spell {
  std::string text;
};
struct Item {
  std::string text;
};
struct Note {
  std::string text;
};
// Made from a sheet file as its "layout" label; frames is simply the file's length in bytes.
struct Layout {
  int frames = 0;
};
// Holds a strong handle to its dependency, so a stored sheet keeps its picture alive.
struct Sheet {
  Handle<Note> picture;
};

// The stores an app would keep as resources.
struct Stores {
  Assets<Spell> spells;
  Assets<Item> items;
  Assets<Note> notes;
  Assets<Layout> layouts;
  Assets<Sheet> sheets;
  Assets<LoadedFolder> folders;

  // Finds the store by the address of the type descriptor, of which there is one per type. The
  // returned function points back at this object, which must outlive it; a type without a store
  // here gives null.
  AssetServer::StoreLookup lookup() {
    return [this](const AssetType& type) -> AssetStoreBase* {
      for (AssetStoreBase* store : std::initializer_list<AssetStoreBase*>{&spells, &items, &notes, &layouts, &sheets, &folders}) {
        if (&store->type() == &type) return store;
      }
      return nullptr;
    };
  }
};

class AssetServerTest : public ::testing::Test {
 protected:
  // Each test gets a directory of its own, named after the process and the test. The asset root
  // lies one level below it, so a test can place files outside the root that are still cleaned up
  // with the rest.
  AssetServerTest()
      : base_(fs::temp_directory_path() / ("asset_server_test_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        root_(base_ / "assets"),
        pool_(std::make_shared<task::TaskPool>(task::TaskPool::Mode::Manual, 0, "io")) {
    // Clears what an earlier run with the same name may have left, so that files from it cannot
    // change a result.
    fs::remove_all(base_);
    fs::create_directories(root_);
    server_ = std::make_unique<AssetServer>(root_, pool_);
    // These endings overlap on purpose: "a.item.ron" matches both "item.ron" and "ron", and the
    // longer one has to win.
    register_text_loader<Spell>("spell.ron");
    register_text_loader<Item>("item.ron");
    register_text_loader<Note>("ron");
    // A sprite sheet: its main asset refers to a picture file, its "layout" label counts frames.
    server_->register_loader<Sheet>({"sheet"}, [this](std::string_view bytes, LoadContext& ctx) -> LoadResult<Sheet> {
      count_read(ctx.path());
      ctx.add_labeled("layout", Layout{static_cast<int>(bytes.size())});
      return Sheet{ctx.load<Note>(std::string(bytes))};
    });
  }
  ~AssetServerTest() override { fs::remove_all(base_); }

  template <class T>
  void register_text_loader(std::string_view ending) {
    // Counts the read before looking at the text, so failing files are counted as well. Text that
    // starts with "broken" returns an error and text that starts with "throw" throws, which covers
    // both ways a loader can fail.
    server_->register_loader<T>({ending}, [this](std::string_view bytes, LoadContext& ctx) -> LoadResult<T> {
      count_read(ctx.path());
      if (bytes.starts_with("broken")) return LoadError{"expected a record, found `broken`"};
      if (bytes.starts_with("throw")) throw std::runtime_error("the reader gave up");
      return T{std::string(bytes)};
    });
  }

  void write(const std::string& path, std::string_view text) {
    const fs::path full = root_ / path;
    fs::create_directories(full.parent_path());
    std::ofstream(full) << text;
  }

  void count_read(const std::string& path) {
    // Loaders may run on several pool threads at once, as in the concurrency test, so the counts
    // need the lock.
    std::lock_guard lock(reads_mutex_);
    ++reads_[path];
  }
  int reads(const std::string& path) {
    std::lock_guard lock(reads_mutex_);
    // A path that was never read gets an entry of 0 here.
    return reads_[path];
  }

  // One frame's worth of the app's asset work: run the I/O tasks, apply, free.
  void apply() {
    // Also runs tasks that are queued by the tasks themselves, such as a sheet's picture, so one
    // apply() brings in a file together with its dependencies.
    pool_->run_pending();
    server_->apply_finished(stores_.lookup());
  }
  void end_frame() { server_->free_unused(stores_.lookup()); }

  fs::path base_;
  fs::path root_;
  std::shared_ptr<task::TaskPool> pool_;
  std::unique_ptr<AssetServer> server_;
  Stores stores_;
  std::mutex reads_mutex_;
  std::map<std::string, int> reads_;
};

// Walks the path piece by piece: in "items/../spells/x" the ".." takes back "items" and leaves
// "spells/x", while in "items/../../x" the second ".." has nothing left to take back, so there is
// no result. The explicit length of 3 keeps the zero byte inside the view.
TEST(AssetPath, NormalizesBelowRootByTextAlone) {
  struct Case {
    std::string_view in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {"items/a.item.ron", "items/a.item.ron"},
      {"./items//a.item.ron", "items/a.item.ron"},
      {"items/../spells/x", "spells/x"},
      {"../x", std::nullopt},
      {"items/../../x", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {std::string_view("a\0b", 3), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_below_root(c.in), c.out) << c.in;
  EXPECT_EQ(AssetPath::parse("a/b.sheet#layout"), (AssetPath{"a/b.sheet", "layout"}));
  EXPECT_EQ(AssetPath::parse("a/b.sheet"), (AssetPath{"a/b.sheet", ""}));
}

TEST(AssetType, NamesAreTheFullTypePath) {
  EXPECT_EQ(asset_type<LoadedFolder>().name, "engine::asset::LoadedFolder");
  EXPECT_EQ(asset_type<Spell>().name, "engine::asset::{anonymous}::Spell");
  // Handles and stores tell types apart by this address, so repeated calls must return the same
  // object and different types must not share one.
  EXPECT_EQ(&asset_type<Spell>(), &asset_type<Spell>());
  EXPECT_NE(&asset_type<Spell>(), &asset_type<Item>());
}

TEST_F(AssetServerTest, LongestEndingPicksTheLoader) {
  write("spells/fire/definition.spell.ron", "fire");
  write("items/definitions/.item.ron", "bare");
  write("items/definitions/potion.item.ron", "potion");
  write("notes/item.ron", "note");  // its only ending is "ron"
  write("notes/readme.txt", "text");
  // A directory whose name looks like a loadable file. The loader for "npc.ron" makes items, so
  // the load fails for being a directory and not for the wrong type.
  fs::create_directories(root_ / "npcs/x.npc.ron");
  server_->register_loader<Item>({"npc.ron"}, [](std::string_view, LoadContext&) -> LoadResult<Item> { return Item{}; });
  server_->set_all_blocking(true);

  struct Case {
    std::string path;
    LoadState state;
  };
  const Case spells[] = {{"spells/fire/definition.spell.ron", LoadState::Loaded}};
  const Case items[] = {
      {"items/definitions/.item.ron", LoadState::Loaded},
      {"items/definitions/potion.item.ron", LoadState::Loaded},
      {"notes/item.ron", LoadState::Failed},    // the "ron" loader makes notes
      {"notes/readme.txt", LoadState::Failed},  // no loader
      {"npcs/x.npc.ron", LoadState::Failed},    // a directory
      {"missing.item.ron", LoadState::Failed},
  };
  CaptureSink capture;
  // The temporary handle lives until the end of the whole expression, so the asset cannot be freed
  // before its state is read.
  for (const auto& c : spells) EXPECT_EQ(server_->load_state(server_->load<Spell>(c.path).id()), c.state) << c.path;
  for (const auto& c : items) EXPECT_EQ(server_->load_state(server_->load<Item>(c.path).id()), c.state) << c.path;
  // The messages come in the order of the failing cases, one for each, and name the cause; the two
  // files that load add none.
  EXPECT_EQ(capture.messages(Level::Error, "engine::asset"),
            (std::vector<std::string>{
                "Failed to load asset notes/item.ron: the file holds engine::asset::{anonymous}::Note, not the "
                "requested engine::asset::{anonymous}::Item",
                "Failed to load asset notes/readme.txt: no loader is registered for this file name",
                "Failed to load asset npcs/x.npc.ron: it is a directory, not a file",
                "Failed to load asset missing.item.ron: No such file or directory",
            }));
  // With no loader for its name, the file is turned down without a loader seeing its bytes.
  EXPECT_EQ(reads("notes/readme.txt"), 0);
}

TEST_F(AssetServerTest, SamePathIsTheSameAssetWhileAlive) {
  write("items/a.item.ron", "a");
  server_->set_all_blocking(true);
  Handle<Item> first = server_->load<Item>("items/a.item.ron");
  EXPECT_EQ(server_->load<Item>("items/a.item.ron").id(), first.id());
  EXPECT_EQ(server_->load<Item>("./items/../items/a.item.ron").id(), first.id());
  // The name picks the loader, which makes an Item, so this request for a Note fails; but it is an
  // asset with its own id and its own read.
  EXPECT_NE(server_->load<Note>("items/a.item.ron").id(), first.id());  // another type is another asset
  // One read for the item and one for the failed note. The two repeated item requests add none.
  EXPECT_EQ(reads("items/a.item.ron"), 2);

  const AssetId old = first.id();
  // Drops the last strong handle, since the other requests gave temporaries. The slot becomes free
  // in end_frame(), not here.
  first = {};
  end_frame();
  EXPECT_EQ(server_->load_state(old), LoadState::NotLoaded);
  Handle<Item> again = server_->load<Item>("items/a.item.ron");
  EXPECT_NE(again.id(), old);  // the slot may be reused, never the id
  EXPECT_EQ(again.id().index, old.index);
}

TEST_F(AssetServerTest, PathsLeavingTheRootFailWithAWarningBeforeAnyRead) {
  write("items/inside.item.ron", "inside");
  // Lies beside the root and not in it, so each path that reaches it has left the root.
  std::ofstream(base_ / "secret.item.ron") << "secret";
  // The text of "up/secret.item.ron" looks harmless; that it leaves the root shows only once the
  // link is followed.
  fs::create_directory_symlink(base_, root_ / "up");
  fs::create_symlink(root_ / "items/inside.item.ron", root_ / "alias.item.ron");
  server_->set_all_blocking(true);

  struct Case {
    std::string path;
    LoadState state;
  };
  const Case cases[] = {
      {"../secret.item.ron", LoadState::Failed},
      {"items/../../secret.item.ron", LoadState::Failed},
      {base_.string() + "/secret.item.ron", LoadState::Failed},
      {"/etc/passwd", LoadState::Failed},
      {"up/secret.item.ron", LoadState::Failed},  // a link out of the root
      {"alias.item.ron", LoadState::Loaded},      // a link that stays inside
  };
  CaptureSink capture;
  for (const auto& c : cases) EXPECT_EQ(server_->load_state(server_->load<Item>(c.path).id()), c.state) << c.path;
  EXPECT_EQ(capture.count(Level::Warn, "Refusing to load asset ../secret.item.ron: the path leads out of the asset root"), 1u);
  EXPECT_EQ(capture.count(Level::Warn, "Refusing to load asset /etc/passwd: the path leads out of the asset root"), 1u);
  // Five of the six cases are refused with one warning each. The link that stays inside adds none,
  // and no refusal is logged as an error.
  EXPECT_EQ(capture.messages(Level::Warn).size(), 5u);
  EXPECT_TRUE(capture.messages(Level::Error).empty());
  // Loaders count by asset path, so the file behind the link would have been counted under its
  // "up/" name.
  EXPECT_EQ(reads("secret.item.ron") + reads("up/secret.item.ron"), 0);
}

TEST_F(AssetServerTest, BlockingLoadIsDoneWhenLoadReturns) {
  write("items/a.item.ron", "a");
  server_->set_all_blocking(true);
  const auto handle = server_->load<Item>("items/a.item.ron");
  EXPECT_EQ(server_->load_state(handle.id()), LoadState::Loaded);
  EXPECT_EQ(pool_->run_pending(), 0u);  // nothing went to the pool
  EXPECT_EQ(stores_.items.get(handle), nullptr);  // the store gets it when the app applies loads
  // The pool is empty here; what matters is the second half, which moves the finished item into
  // its store.
  apply();
  ASSERT_NE(stores_.items.get(handle), nullptr);
  EXPECT_EQ(stores_.items.get(handle)->text, "a");
}

TEST_F(AssetServerTest, LoaderMarkedBlockingBlocksWithoutTheTestSwitch) {
  write("spells/s.spell.ron", "s");
  // Registering the ending again takes the place of the fixture's background loader. The pool is
  // never run in this test, so the spell can be loaded only if load() did the work itself.
  server_->register_loader<Spell>({"spell.ron"}, [](std::string_view bytes, LoadContext&) -> LoadResult<Spell> {
    return Spell{std::string(bytes)};
  }, AssetServer::Loading::Blocking);
  EXPECT_TRUE(server_->is_loaded(server_->load<Spell>("spells/s.spell.ron").id()));
}

TEST_F(AssetServerTest, BackgroundResultsTakeEffectOnlyWhenApplied) {
  write("items/a.item.ron", "a");
  const auto handle = server_->load<Item>("items/a.item.ron");
  EXPECT_EQ(server_->load_state(handle.id()), LoadState::Loading);
  // Runs the read and the loader, but the result is just queued: state and store change together
  // in apply_finished().
  EXPECT_EQ(pool_->run_pending(), 1u);
  EXPECT_EQ(server_->load_state(handle.id()), LoadState::Loading);  // read, not yet applied
  EXPECT_FALSE(stores_.items.contains(handle.id()));
  server_->apply_finished(stores_.lookup());
  EXPECT_EQ(server_->load_state(handle.id()), LoadState::Loaded);
  EXPECT_EQ(stores_.items.get(handle)->text, "a");
  EXPECT_EQ(stores_.items.take_events(),
            (std::vector<AssetEvent<Item>>{{AssetEvent<Item>::Kind::Loaded, handle.id()}}));
}

TEST_F(AssetServerTest, LoaderErrorsFailTheHandleAndAreLoggedOnce) {
  write("items/broken.item.ron", "broken");
  write("items/throws.item.ron", "throw");
  CaptureSink capture;
  // Both handles are kept, so the failed assets stay known to the server with their state.
  const auto broken = server_->load<Item>("items/broken.item.ron");
  const auto throws = server_->load<Item>("items/throws.item.ron");
  // The first request joins the load that is still waiting, and the later ones find the failed
  // asset. None of them may start another try or log a second message.
  for (int frame = 0; frame < 3; ++frame) {
    (void)server_->load<Item>("items/broken.item.ron");
    apply();
  }
  EXPECT_EQ(server_->load_state(broken.id()), LoadState::Failed);
  EXPECT_EQ(server_->load_state(throws.id()), LoadState::Failed);
  // An exception's message is reported in the same way as the reason of a returned error, so a
  // loader that throws fails its own asset and does not end the program.
  EXPECT_EQ(capture.messages(Level::Error, "engine::asset"),
            (std::vector<std::string>{
                "Failed to load asset items/broken.item.ron: expected a record, found `broken`",
                "Failed to load asset items/throws.item.ron: the reader gave up",
            }));
  EXPECT_TRUE(stores_.items.empty());
}

TEST_F(AssetServerTest, LabelsComeFromOneReadAndAMissingLabelFails) {
  write("sheets/idle.sheet", "pictures/idle.ron");
  write("pictures/idle.ron", "pixels");
  server_->set_all_blocking(true);
  CaptureSink capture;
  const auto layout = server_->load<Layout>("sheets/idle.sheet#layout");
  const auto sheet = server_->load<Sheet>("sheets/idle.sheet");
  // The sheet loader adds a "layout" label and no other, so the file is read well but this name
  // has nothing to refer to.
  const auto missing = server_->load<Layout>("sheets/idle.sheet#texture");
  EXPECT_EQ(server_->load_state(layout.id()), LoadState::Loaded);
  EXPECT_EQ(server_->load_state(sheet.id()), LoadState::Loaded);
  EXPECT_EQ(server_->load_state(missing.id()), LoadState::Failed);
  (void)server_->load<Layout>("sheets/idle.sheet#texture");
  // The label was requested twice but is reported once, because the failed asset is still held by
  // its handle.
  EXPECT_EQ(capture.messages(Level::Error),
            std::vector<std::string>{"Failed to load asset sheets/idle.sheet#texture: the file has no asset labelled \"texture\""});
  apply();
  // The number of bytes in "pictures/idle.ron", which is the sheet's whole text.
  EXPECT_EQ(stores_.layouts.get(layout)->frames, 17);
}

TEST_F(AssetServerTest, OverlappingLoadsOfOneFileReadItOnce) {
  write("sheets/idle.sheet", "pictures/idle.ron");
  write("pictures/idle.ron", "pixels");
  // Two assets of one file, requested before the pool has run: the second request must join the
  // read already queued instead of adding its own.
  const auto layout = server_->load<Layout>("sheets/idle.sheet#layout");
  const auto sheet = server_->load<Sheet>("sheets/idle.sheet");
  EXPECT_EQ(pool_->run_pending(), 2u);  // the sheet, then the picture its loader asked for
  server_->apply_finished(stores_.lookup());
  EXPECT_EQ(reads("sheets/idle.sheet"), 1);
  EXPECT_TRUE(server_->is_loaded(layout.id()));
  EXPECT_TRUE(server_->is_loaded_with_dependencies(sheet.id()));
  // The handle inside the sheet came from the loader's own load() call and leads to the note in
  // its store.
  EXPECT_EQ(stores_.notes.get(stores_.sheets.get(sheet)->picture)->text, "pixels");
}

TEST_F(AssetServerTest, DependencyStateFollowsTheDependencies) {
  write("sheets/idle.sheet", "pictures/idle.ron");
  write("sheets/lost.sheet", "pictures/lost.ron");
  write("pictures/idle.ron", "pixels");
  const auto idle = server_->load<Sheet>("sheets/idle.sheet");
  // The picture it names is not on disk. The sheet file itself is fine, so its own state is Loaded
  // and just the state that includes dependencies fails.
  const auto lost = server_->load<Sheet>("sheets/lost.sheet");
  // Two sheets, and the two pictures that their loaders asked for.
  EXPECT_EQ(pool_->run_pending(), 4u);
  server_->apply_finished(stores_.lookup());
  EXPECT_TRUE(server_->is_loaded(lost.id()));
  EXPECT_EQ(server_->dependency_load_state(lost.id()), LoadState::Failed);
  EXPECT_EQ(server_->dependency_load_state(idle.id()), LoadState::Loaded);
}

TEST_F(AssetServerTest, ConcurrentLoadsFromManyThreadsShareAssetsAndReads) {
  // Real worker threads this time, and a server of its own, as the fixture's pool runs nothing by
  // itself.
  auto threads = std::make_shared<task::TaskPool>(task::TaskPool::Mode::Threads, 2, "io");
  AssetServer server(root_, threads);
  server.register_loader<Item>({"item.ron"}, [this](std::string_view bytes, LoadContext& ctx) -> LoadResult<Item> {
    count_read(ctx.path());
    return Item{std::string(bytes)};
  });
  constexpr int kFiles = 20;
  // All files exist before the first load, so no thread can come across a missing one.
  for (int i = 0; i < kFiles; ++i) write("items/" + std::to_string(i) + ".item.ron", std::to_string(i));

  // One list per calling thread, sized up front: the threads hold references to the lists, and
  // each fills its own without a lock.
  std::vector<std::vector<Handle<Item>>> seen(4);
  std::vector<std::thread> callers;
  for (auto& handles : seen) {
    callers.emplace_back([&server, &handles] {
      for (int i = 0; i < kFiles; ++i) handles.push_back(server.load<Item>("items/" + std::to_string(i) + ".item.ron"));
    });
  }
  for (auto& t : callers) t.join();
  // Handles compare by id, so all four threads must have been given the same 20 assets, whichever
  // of them asked first.
  for (const auto& handles : seen) EXPECT_EQ(handles, seen[0]);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool all = false;
  // Finished reads count as loaded only after apply_finished(), so this thread keeps applying
  // while the workers read. The deadline turns a load that never ends into a failed test instead
  // of a hang.
  while (!all && std::chrono::steady_clock::now() < deadline) {
    server.apply_finished(stores_.lookup());
    all = std::all_of(seen[0].begin(), seen[0].end(), [&](const auto& h) { return server.is_loaded(h.id()); });
    std::this_thread::yield();
  }
  ASSERT_TRUE(all);
  for (int i = 0; i < kFiles; ++i) {
    // Four threads asked for each file, 80 loads in all, yet each was read once.
    EXPECT_EQ(reads("items/" + std::to_string(i) + ".item.ron"), 1);
    EXPECT_EQ(stores_.items.get(seen[0][i])->text, std::to_string(i));
  }
}

TEST_F(AssetServerTest, AssetsLiveWhileAStrongHandleDoes) {
  write("items/a.item.ron", "a");
  server_->set_all_blocking(true);
  auto handle = server_->load<Item>("items/a.item.ron");
  const AssetId id = handle.id();
  auto copy = handle;
  // Names the item without counting as a holder, so it must not delay the freeing below.
  const WeakHandle<Item> weak = handle;
  apply();
  // Throws away the Loaded event, so that the last check sees what the freeing alone sends.
  stores_.items.take_events();

  handle = {};
  // The copy shares the same token as the first handle, so nothing has been queued for freeing
  // yet.
  end_frame();
  EXPECT_TRUE(stores_.items.contains(id));  // the copy still holds it

  copy = {};
  EXPECT_TRUE(stores_.items.contains(id));  // freed at the end of the frame, not before
  EXPECT_EQ(server_->load<Item>("items/a.item.ron").id(), id);  // wanted again the same frame
  end_frame();
  EXPECT_FALSE(stores_.items.contains(id));  // that request's handle was dropped at once
  EXPECT_EQ(stores_.items.get(weak), nullptr);
  // The id was queued twice, when the copy went and when the temporary handle of the new request
  // went, but the removal is reported once.
  EXPECT_EQ(stores_.items.take_events(), (std::vector<AssetEvent<Item>>{{AssetEvent<Item>::Kind::Removed, id}}));
  // The request made before the end of the frame found the item still loaded and did not read the
  // file again.
  EXPECT_EQ(reads("items/a.item.ron"), 1);
}

TEST_F(AssetServerTest, FreeingAnAssetReleasesItsDependencies) {
  write("sheets/idle.sheet", "pictures/idle.ron");
  write("pictures/idle.ron", "pixels");
  server_->set_all_blocking(true);
  auto sheet = server_->load<Sheet>("sheets/idle.sheet");
  apply();
  // Copies the id while the sheet is still there, as the handle in it goes away with the sheet.
  const AssetId picture = stores_.sheets.get(sheet)->picture.id();
  EXPECT_TRUE(stores_.notes.contains(picture));
  sheet = {};
  // One call has to free both: removing the sheet drops the last handle to its picture, and that
  // id is queued while the freeing is still under way.
  end_frame();
  EXPECT_TRUE(stores_.sheets.empty());
  EXPECT_TRUE(stores_.notes.empty());
  EXPECT_EQ(server_->load_state(picture), LoadState::NotLoaded);
}

TEST_F(AssetServerTest, ResultOfAFreedAssetIsDropped) {
  write("items/a.item.ron", "a");
  const AssetId id = server_->load<Item>("items/a.item.ron").id();  // handle dropped at once
  // Frees the item while its read is still waiting in the pool. The read finishes in apply()
  // below, and its result then belongs to an id that no longer exists.
  end_frame();
  apply();
  EXPECT_TRUE(stores_.items.empty());
  EXPECT_EQ(server_->load_state(id), LoadState::NotLoaded);
}

TEST_F(AssetServerTest, FolderIsLoadedWhenAllItsLoadableFilesAre) {
  write("locales/en-US/main.item.ron", "hello");
  write("locales/es-ES/main.item.ron", "hola");
  write("locales/README.md", "no loader, not part of the folder");
  const auto folder = server_->load_folder("locales");
  // The state with dependencies cannot be Loaded before the files are, and the pool has not run
  // yet.
  EXPECT_EQ(server_->dependency_load_state(folder.id()), LoadState::Loading);
  apply();
  EXPECT_TRUE(server_->is_loaded_with_dependencies(folder.id()));
  const LoadedFolder* loaded = stores_.folders.get(folder);
  ASSERT_NE(loaded, nullptr);
  // The README has no loader, so it is neither in the list nor a cause of failure.
  ASSERT_EQ(loaded->handles.size(), 2u);
  // Handles are in path order, and "en-US" sorts before "es-ES".
  EXPECT_EQ(server_->path_of(loaded->handles[0].id()), "locales/en-US/main.item.ron");
  EXPECT_EQ(stores_.items.get(loaded->handles[1].id())->text, "hola");

  write("broken/a.item.ron", "fine");
  write("broken/b.item.ron", "broken");
  const auto broken = server_->load_folder("broken");
  const auto missing = server_->load_folder("no-such-folder");
  apply();
  // The folder's own state concerns the listing, which worked; the broken file shows up in the
  // state with dependencies. A folder that does not exist fails by itself.
  EXPECT_TRUE(server_->is_loaded(broken.id()));
  EXPECT_EQ(server_->dependency_load_state(broken.id()), LoadState::Failed);
  EXPECT_EQ(server_->load_state(missing.id()), LoadState::Failed);
}

TEST(Assets, EventsFollowInsertModifyRemove) {
  Assets<Item> store;
  // Generations start at 1 here because 0 marks the default id, which names nothing.
  const AssetId a{0, 1};
  const AssetId b{1, 1};
  store.insert(a, Item{"a"});
  store.insert(b, Item{"b"});
  store.get_mut(a)->text = "A";
  // Inserting under an id that already has a value replaces it and counts as Modified, not as a
  // second Loaded.
  store.insert(b, Item{"B"});
  store.remove(a);
  // Removing what is already gone does nothing and notes no event.
  store.remove(a);
  EXPECT_EQ(store.get(a), nullptr);
  EXPECT_EQ(store.get(b)->text, "B");
  EXPECT_EQ(store.get(AssetId{1, 2}), nullptr);  // same slot, later generation
  using Kind = AssetEvent<Item>::Kind;
  EXPECT_EQ(store.take_events(), (std::vector<AssetEvent<Item>>{{Kind::Loaded, a}, {Kind::Loaded, b}, {Kind::Modified, a},
                                                                {Kind::Modified, b}, {Kind::Removed, a}}));
  // Taking the events empties the list, so no change is handed on twice.
  EXPECT_TRUE(store.take_events().empty());
}

}  // namespace
}  // namespace engine::asset
