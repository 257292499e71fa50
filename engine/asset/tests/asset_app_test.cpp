// The asset server in the app: loads applied in First, events, freeing at the end of the frame.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/task/plugin.hpp"

namespace engine::asset {
namespace {

namespace fs = std::filesystem;

// Loaded by a blocking loader, while Picture below goes through the I/O pool: the tests compare
// the two ways.
struct Definition {
  std::string text;
};
struct Picture {
  std::string pixels;
};

// What the systems under test saw, frame by frame.
struct Seen {
  std::vector<std::string> lines;
};
// Keeps the strong handles alive between frames; removing this resource drops the last ones and so
// lets both assets be freed.
struct Held {
  Handle<Definition> definition;
  Handle<Picture> picture;
};

class AssetAppTest : public ::testing::Test {
 protected:
  // The process id in the directory name keeps test processes that run at the same time out of
  // each other's files.
  AssetAppTest() : root_(fs::temp_directory_path() / ("asset_app_test_" + std::to_string(::getpid()))) {
    fs::create_directories(root_);
    std::ofstream(root_ / "potion.item.ron") << "potion";
    std::ofstream(root_ / "potion.png") << "pixels";
    // In manual mode a queued load waits until the test calls run_pending(), so a test decides in
    // which frame a picture arrives. The pools come first because AssetPlugin throws without them.
    app_.add_plugins(task::TaskPoolPlugin{.mode = task::TaskPool::Mode::Manual}, AssetPlugin{root_});
    register_loader<Definition>(app_, {"item.ron"}, [](std::string_view bytes, LoadContext&) -> LoadResult<Definition> {
      return Definition{std::string(bytes)};
    }, AssetServer::Loading::Blocking);
    register_loader<Picture>(app_, {"png"}, [](std::string_view bytes, LoadContext&) -> LoadResult<Picture> {
      return Picture{std::string(bytes)};
    });
    app_.insert_resource(Seen{});
  }
  ~AssetAppTest() override { fs::remove_all(root_); }

  const std::vector<std::string>& seen() { return app_.world().resource<Seen>().lines; }

  fs::path root_;
  App app_;
};

// The definition is read inside its load() call here; the picture's load() only queues work. Both
// handles go into Held at once, since a handle that is dropped would let its asset be freed at the
// end of the frame.
void request(Commands commands, Res<AssetServer> server) {
  commands.insert_resource(Held{server->load<Definition>("potion.item.ron"), server->load<Picture>("potion.png")});
}

// Notes one line per frame. States are printed as the enum's numbers: 1 while the picture is still
// loading, 2 once an asset is loaded.
void look(Res<Held> held, Res<AssetServer> server, Res<Assets<Definition>> definitions, Res<Assets<Picture>> pictures,
          EventReader<AssetEvent<Picture>> events, ResMut<Seen> seen) {
  std::size_t picture_events = 0;
  // The reader yields what arrived since this system's last run, so the picture's Loaded event is
  // counted in frame 2 and not again in frame 3.
  for ([[maybe_unused]] const auto& event : events.read()) ++picture_events;
  seen->lines.push_back(fmt::format("definition {} {}, picture {} {}, {} picture events",
                                    static_cast<int>(server->load_state(held->definition.id())),
                                    definitions->contains(held->definition.id()),
                                    static_cast<int>(server->load_state(held->picture.id())),
                                    pictures->contains(held->picture.id()), picture_events));
}

TEST_F(AssetAppTest, LoadsEnterTheStoresInFirst) {
  app_.add_systems(Startup, request);
  app_.add_systems(PreUpdate, look);

  // Frame 1: the definition loaded inside load() at start-up and reached its store in First; the
  // picture waits for the I/O pool, which the test releases before frame 2.
  app_.update();
  // Finishes the picture's read between two frames; its result waits until First of the next
  // update puts it into the store.
  app_.world().resource<task::TaskPools>().run_pending();
  app_.update();
  app_.update();
  EXPECT_EQ(seen(), (std::vector<std::string>{
                        "definition 2 true, picture 1 false, 0 picture events",
                        "definition 2 true, picture 2 true, 1 picture events",
                        "definition 2 true, picture 2 true, 0 picture events",
                    }));
}

TEST_F(AssetAppTest, AssetsWithoutHandlesAreFreedAtTheEndOfTheFrame) {
  app_.add_systems(Startup, request);
  app_.update();
  app_.world().resource<task::TaskPools>().run_pending();
  app_.update();
  // An id is a plain value and keeps nothing alive, so it can outlast Held and still ask about the
  // freed picture.
  const AssetId picture = app_.world().resource<Held>().picture.id();
  ASSERT_TRUE(app_.world().resource<Assets<Picture>>().contains(picture));

  app_.add_systems(Update, [](Commands commands) { commands.remove_resource<Held>(); });
  // PostUpdate lies between the drop in Update and the freeing in Last, so this count still
  // includes a picture whose handles have just gone.
  app_.add_systems(PostUpdate, [](Res<Assets<Picture>> pictures, ResMut<Seen> seen) {
    seen->lines.push_back(fmt::format("{} pictures after update", pictures->size()));
  });
  // The Removed event is sent in Last, after this frame's First has run, so it is seen one frame
  // later.
  app_.add_systems(First, [](EventReader<AssetEvent<Picture>> events, ResMut<Seen> seen) {
    for (const auto& event : events.read()) {
      if (event.kind == AssetEvent<Picture>::Kind::Removed) seen->lines.push_back("picture removed");
    }
  });
  app_.update();  // the handles go in Update; the picture stays until the frame ends
  app_.update();
  // The first line comes from the frame that drops the handles, the other two from the next one:
  // its First reads the event, then its PostUpdate counts an empty store.
  EXPECT_EQ(seen(), (std::vector<std::string>{"1 pictures after update", "picture removed", "0 pictures after update"}));
  EXPECT_EQ(app_.world().resource<AssetServer>().load_state(picture), LoadState::NotLoaded);
}

// An asset the program makes is in its store at once, loaded, and freed like a loaded one when its
// last handle goes.
TEST_F(AssetAppTest, AddedAssetsLiveWhileTheirHandlesDo) {
  app_.update();
  auto& server = app_.world().resource<AssetServer>();
  auto& pictures = *app_.world().resource_ptr<Assets<Picture>>();
  // Held in an optional so that reset() can drop the handle in the middle of the test.
  std::optional<Handle<Picture>> made = server.add(pictures, Picture{"made"});
  const AssetId id = made->id();
  ASSERT_NE(pictures.get(id), nullptr);
  EXPECT_EQ(pictures.get(id)->pixels, "made");
  EXPECT_EQ(server.load_state(id), LoadState::Loaded);
  // A second asset whose handle stays: freeing the first must leave it alone.
  Handle<Picture> other = server.add(pictures, Picture{"other"});
  EXPECT_NE(other.id(), id);

  app_.update();
  EXPECT_TRUE(pictures.contains(id));
  made.reset();
  // Last of this update drains the queue that the dropped handle put its id into.
  app_.update();
  EXPECT_FALSE(pictures.contains(id));
  EXPECT_EQ(server.load_state(id), LoadState::NotLoaded);
  EXPECT_TRUE(pictures.contains(other.id()));

  // A file loaded afterwards is not mistaken for the freed one.
  Handle<Picture> loaded = server.load<Picture>("potion.png");
  // Even if the slot is used again, its generation differs, and ids compare both numbers.
  EXPECT_NE(loaded.id(), id);
}

// A change to a store after quiet frames is handed on in the next frame, in its own app only, even
// while another app of the program changes its stores too.
TEST_F(AssetAppTest, ChangesAfterQuietFramesReachTheirOwnAppOnly) {
  App other;
  other.add_plugins(task::TaskPoolPlugin{.mode = task::TaskPool::Mode::Manual}, AssetPlugin{root_});
  init_asset<Picture>(other);
  auto& my_events = *app_.world().resource_ptr<Events<AssetEvent<Picture>>>();
  auto& their_events = *other.world().resource_ptr<Events<AssetEvent<Picture>>>();
  // Taken before the first change, so that no event can slip by uncounted.
  const auto my_cursor = my_events.add_cursor();
  const auto their_cursor = their_events.add_cursor();
  const auto count_events = [&](App& app) {
    const bool mine = &app == &app_;
    // The readers are built by hand because no system runs here that could be given one.
    EventReader<AssetEvent<Picture>> reader(mine ? my_events : their_events, mine ? *my_cursor : *their_cursor);
    std::vector<std::string> kinds;
    for (const auto& event : reader.read()) kinds.push_back(std::to_string(static_cast<int>(event.kind)));
    return kinds;
  };
  Handle<Picture> mine = app_.world().resource<AssetServer>().add(*app_.world().resource_ptr<Assets<Picture>>(), Picture{"a"});
  Handle<Picture> theirs = other.world().resource<AssetServer>().add(*other.world().resource_ptr<Assets<Picture>>(), Picture{"b"});
  // Lets the events of the two added pictures pass out of reach, so the counts below cover later
  // changes alone.
  for (int frame = 0; frame < 3; ++frame) {
    app_.update();
    other.update();
  }
  EXPECT_TRUE(count_events(app_).empty());

  // Asking for mutable access is what notes the change. It also moves the change count that all
  // apps of the program share, so the update of app_ below looks through its stores, finds nothing
  // of its own and must send nothing.
  other.world().resource_ptr<Assets<Picture>>()->get_mut(theirs)->pixels = "c";
  app_.update();
  EXPECT_TRUE(count_events(app_).empty());
  app_.world().resource_ptr<Assets<Picture>>()->get_mut(mine)->pixels = "d";
  // Both changes have moved the shared count by now. Each app compares it with the value it saw
  // last itself, so this update must not use up the change that app_ has yet to send.
  other.update();
  // 1 is the number of Kind::Modified.
  EXPECT_EQ(count_events(other), (std::vector<std::string>{"1"}));
  app_.update();
  EXPECT_EQ(count_events(app_), (std::vector<std::string>{"1"}));
}

TEST(AssetPluginBuild, NeedsTaskPoolsAndAssetTypesNeedThePlugin) {
  App without_pools;
  // The pools are looked up before the server is made, so the root given here does not matter.
  EXPECT_THROW(without_pools.add_plugins(AssetPlugin{"."}), BuildError);
  App without_plugin;
  // init_asset adds the store and the events first and throws when it finds no AssetTypes to
  // register with.
  EXPECT_THROW(init_asset<Definition>(without_plugin), BuildError);
}

}  // namespace
}  // namespace engine::asset
