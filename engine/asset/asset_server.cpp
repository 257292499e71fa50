/*
 * Turns a path and an asset type into a handle at once, then reads and decodes the file on an I/O
 * thread or inside the call. A request claims an entry, joins or starts a read of its file, and
 * the read yields a FileResult whose values are shared out among the waiting entries. Load states
 * change under one mutex, while file access, loaders and stores run without it, because loaders
 * call back into the server. Values wait in a queue until apply_finished puts them in their
 * stores, and free_unused later releases entries whose last handle is gone. Both have to be called
 * regularly for results to arrive and memory to return.
 */
#include "engine/asset/asset_server.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/asset/asset_path.hpp"
#include "engine/log/log.hpp"

namespace engine::asset {
namespace fs = std::filesystem;

namespace {

inline constexpr log::Logger logger{"engine::asset"};

constexpr std::string_view kLeavesRoot = "the path leads out of the asset root";

struct Failure {
  std::string reason;
  bool left_root = false;  // logged as a refusal (WARN), not as a broken file (ERROR)
};

// Compares whole path components, not characters. With root /data/assets, the path
// /data/assets2/a.ron first differs at "assets" against "assets2", so the root is not used up and
// the answer is false. The root itself counts as within.
bool is_within(const fs::path& path, const fs::path& root) {
  auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return r == root.end();
}

// The real location of `file` (relative to the root), or why it may not or cannot be used.
// Resolves symbolic links so that none of them leads out of the root.
std::variant<fs::path, Failure> locate(const fs::path& root, const std::string& file) {
  std::error_code error;
  // canonical() needs an existing file, so a missing one already fails here with the system's
  // message. An empty `file` stands for the root itself, as when the whole root is listed as a
  // folder.
  fs::path real = fs::canonical(file.empty() ? root : root / file, error);
  if (error) return Failure{error.message()};
  // Checked on the resolved path: a link below the root may point anywhere, which the textual
  // check made earlier on the request cannot see.
  if (!is_within(real, root)) return Failure{std::string(kLeavesRoot), true};
  return real;
}

std::variant<std::string, Failure> read_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure{std::strerror(errno)};
  // Closes the descriptor on every return below. A message built from errno is complete before
  // this destructor runs, so close() cannot change it.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat info {};
  // Asks about the open descriptor rather than the path, so the type check and the reads concern
  // the same file even if the path is replaced meanwhile.
  if (::fstat(fd, &info) != 0) return Failure{std::strerror(errno)};
  // open() with O_RDONLY succeeds on a directory, so it has to be told apart here.
  if (S_ISDIR(info.st_mode)) return Failure{"it is a directory, not a file"};
  if (!S_ISREG(info.st_mode)) return Failure{"it is not a regular file"};

  std::string bytes;
  // The size only saves reallocations. The loop reads until read() returns 0, so a file that grows
  // or shrinks meanwhile is still taken to its end.
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return bytes;
    if (n < 0) {
      // A signal interrupted the call before any byte arrived; this is no error of the file.
      if (errno == EINTR) continue;
      return Failure{std::strerror(errno)};
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

namespace detail {

// Immutable once registered and shared by pointer: a job keeps the loader it started with even if
// its ending is registered anew during the read.
struct Loader {
  const AssetType* type;
  AssetServer::Loading loading;
  ErasedLoader load;
};

// One read of one file, or one listing of one folder.
struct FileResult {
  uint64_t sequence = 0;
  std::string file;
  bool folder = false;
  std::optional<ErasedAsset> main;
  std::vector<std::pair<std::string, ErasedAsset>> labeled;
  // Handles, not ids: they keep the dependencies alive from the loader's request until resolve()
  // copies them into the entries.
  std::vector<UntypedHandle> dependencies;
  std::optional<Failure> failure;
};

// Holds the state shared by the caller's threads and the I/O threads. mutex_ is not recursive, so
// no method may call load() or a loader while holding it. Jobs refer back through
// weak_from_this(), which requires the object to be owned by a shared_ptr.
class ServerCore : public std::enable_shared_from_this<ServerCore> {
 public:
  ServerCore(fs::path root, std::shared_ptr<task::TaskPool> io) : io_(std::move(io)) {
    std::error_code error;
    // locate() compares canonical paths with root_, so the root has to be canonical too. The weak
    // form also accepts a root that does not exist yet; on an error the result is empty and the
    // path is kept as given.
    root_ = fs::weakly_canonical(fs::absolute(root, error), error);
    if (root_.empty()) root_ = std::move(root);
  }

  const fs::path& root() const { return root_; }

  void add_loader(std::shared_ptr<const Loader> loader, std::initializer_list<std::string_view> endings) {
    std::lock_guard lock(mutex_);
    for (const auto ending : endings) loaders_[std::string(ending)] = loader;
  }

  void set_all_blocking(bool all_blocking) {
    std::lock_guard lock(mutex_);
    all_blocking_ = all_blocking;
  }

  UntypedHandle load(std::string_view text, const AssetType& type, bool folder);
  UntypedHandle add(const AssetType& type);
  void complete(FileResult result);
  // A free entry (a released one first) under its next generation; the mutex is held.
  AssetId allocate();

  LoadState load_state(AssetId id) const {
    std::lock_guard lock(mutex_);
    const Entry* entry = live(id);
    // An id whose slot was freed or reused reads as NotLoaded, never as the state of the slot's
    // new owner.
    return entry ? entry->state : LoadState::NotLoaded;
  }

  LoadState dependency_load_state(AssetId id) const {
    std::lock_guard lock(mutex_);
    std::vector<uint32_t> seen;
    return dependency_state(id, seen);
  }

  std::optional<std::string> path_of(AssetId id) const {
    std::lock_guard lock(mutex_);
    const Entry* entry = live(id);
    if (!entry) return std::nullopt;
    return entry->path.to_string();
  }

  void apply_finished(const AssetServer::StoreLookup& stores);
  void free_unused(const AssetServer::StoreLookup& stores);

  // The bytes of a file below the root, for a loader that decodes a second file itself.
  std::variant<std::string, LoadError> read_below_root(std::string_view path) const {
    // Takes no lock: it uses only root_, which does not change after construction, so loaders may
    // call it from any thread.
    const std::optional<std::string> file = normalize_below_root(path);
    if (!file) return LoadError{fmt::format("{}: {}", path, kLeavesRoot)};
    auto where = locate(root_, *file);
    if (auto* failure = std::get_if<Failure>(&where)) return LoadError{fmt::format("{}: {}", *file, failure->reason)};
    auto bytes = read_file(std::get<fs::path>(where));
    if (auto* failure = std::get_if<Failure>(&bytes)) return LoadError{fmt::format("{}: {}", *file, failure->reason)};
    return std::get<std::string>(std::move(bytes));
  }

 private:
  // A slot in entries_, reused after its asset is freed. The generation outlasts the asset and
  // tells successive owners of the slot apart.
  struct Entry {
    uint32_t generation = 0;
    bool live = false;
    AssetPath path;
    const AssetType* type = nullptr;
    LoadState state = LoadState::NotLoaded;
    // Weak, so that the entry does not keep its own asset alive; expired means that no strong
    // handle is left.
    std::weak_ptr<const HandleToken> token;
    std::vector<UntypedHandle> dependencies;
  };

  // The type's address is part of the key: one path requested as two types makes two assets, each
  // with its own state.
  struct Key {
    std::string path;
    const AssetType* type;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<std::string>{}(key.path) ^ std::hash<const void*>{}(key.type);
    }
  };

  // The loads reading one file (or listing one folder): who waits for the result.
  struct InFlight {
    uint64_t sequence;
    std::vector<AssetId> waiters;
  };

  // A value ready for its store.
  struct Ready {
    AssetId id;
    ErasedAsset value;
  };

  // What a load does away from the server's lock: on an I/O thread or inside a blocking load().
  struct Job {
    // Copies of all that the work needs, so it runs without the lock. The weak server pointer lets
    // a queued job outlive the server without keeping it alive.
    uint64_t sequence;
    std::string file;
    bool folder;
    std::shared_ptr<const Loader> loader;
    fs::path root;
    std::weak_ptr<ServerCore> server;

    FileResult run() const;
    void read(FileResult& result) const;
    void list(FileResult& result) const;
  };

  // The mutex must be held. The pointer is good only until allocate() grows entries_, which may
  // move every entry.
  Entry* live(AssetId id) {
    if (id.index >= entries_.size()) return nullptr;
    Entry& entry = entries_[id.index];
    return entry.live && entry.generation == id.generation ? &entry : nullptr;
  }
  const Entry* live(AssetId id) const { return const_cast<ServerCore*>(this)->live(id); }

  std::shared_ptr<const Loader> find_loader(std::string_view file) const {
    std::shared_ptr<const Loader> found;
    for_each_ending(file, [&](std::string_view ending) {
      const auto it = loaders_.find(std::string(ending));
      if (it == loaders_.end()) return false;
      found = it->second;
      // Returning true ends the walk, so the rule that the longest registered ending wins rests on
      // the order in which for_each_ending offers them.
      return true;
    });
    return found;
  }

  LoadState dependency_state(AssetId id, std::vector<uint32_t>& seen) const;
  void resolve(FileResult& result);
  void fail(Entry& entry, const Failure& failure);

  mutable std::mutex mutex_;
  fs::path root_;
  std::shared_ptr<task::TaskPool> io_;
  std::shared_ptr<DropQueue> drops_ = std::make_shared<DropQueue>();
  bool all_blocking_ = false;
  std::unordered_map<std::string, std::shared_ptr<const Loader>> loaders_;  // by file-name ending
  std::vector<Entry> entries_;
  std::vector<uint32_t> free_slots_;
  std::unordered_map<Key, AssetId, KeyHash> by_path_;
  std::map<std::pair<std::string, bool>, InFlight> in_flight_;  // by (file, folder)
  std::vector<FileResult> finished_;                            // background results not yet applied
  // Values whose entries already say Loaded but which have not reached a store; apply_finished
  // moves them on.
  std::vector<Ready> ready_;
  // Set (under the mutex) when finished_ or ready_ got something: most frames apply nothing and
  // then need not take the lock.
  std::atomic<bool> waiting_{false};
  uint64_t next_sequence_ = 1;
};

// Every path through here returns a usable handle; problems show up as the Failed state. A
// repeated request finds the existing entry, also a failed one, so a file is tried again only
// after its entry has been freed.
UntypedHandle ServerCore::load(std::string_view text, const AssetType& type, bool folder) {
  const AssetPath requested = AssetPath::parse(text);
  const std::optional<std::string> file = normalize_below_root(requested.file);

  std::unique_lock lock(mutex_);
  // Keyed by the normalized path, so different spellings of one file share an entry. A path
  // leading out of the root keeps its requested text for the log.
  const AssetPath path = file ? AssetPath{*file, requested.label} : requested;
  const auto [slot, inserted] = by_path_.try_emplace(Key{path.to_string(), &type});
  if (!inserted) {
    Entry& entry = entries_[slot->second.index];
    std::shared_ptr<const HandleToken> token = entry.token.lock();
    // free_unused skips an id whose token is alive again, so a new token is enough to rescue the
    // entry.
    if (!token) {  // the last handle went this frame; the asset lives on
      token = std::make_shared<const HandleToken>(slot->second, type, drops_);
      entry.token = token;
    }
    return UntypedHandle(std::move(token));
  }

  const AssetId id = allocate();
  Entry& entry = entries_[id.index];
  // try_emplace left a default id in the map; the real one has to be filled in before the lock is
  // released.
  slot->second = id;
  entry.live = true;
  entry.path = path;
  entry.type = &type;
  auto token = std::make_shared<const HandleToken>(id, type, drops_);
  entry.token = token;
  UntypedHandle handle(std::move(token));

  if (!file) {
    fail(entry, {std::string(kLeavesRoot), true});
    return handle;
  }
  std::shared_ptr<const Loader> loader;
  if (!folder) {
    loader = find_loader(*file);
    if (!loader) {
      fail(entry, {"no loader is registered for this file name"});
      return handle;
    }
  }
  entry.state = LoadState::Loading;

  // The label is not part of the key: "pack.ron#a" and "pack.ron#b" wait for one read. The flight
  // gets the same number as the job below, because next_sequence_ advances only when a new read
  // starts.
  const auto [flight, first] = in_flight_.try_emplace({*file, folder}, InFlight{next_sequence_, {}});
  flight->second.waiters.push_back(id);
  // This also ends recursion: a loader that requests another label of its own file joins the
  // running read instead of starting it again.
  if (!first) return handle;  // that read brings this asset too

  Job job{next_sequence_++, *file, folder, std::move(loader), root_, weak_from_this()};
  const bool blocking = all_blocking_ || (job.loader && job.loader->loading == AssetServer::Loading::Blocking);
  // The loader may request dependencies, which enters load() again and locks the mutex. Such calls
  // may also grow entries_, so `entry` must not be used from here on.
  lock.unlock();

  if (blocking) {
    FileResult result = job.run();
    lock.lock();
    // Settles the state before load() returns. The value goes to ready_, and the flag set next
    // makes the coming apply_finished collect it.
    resolve(result);
    waiting_.store(true, std::memory_order_release);
  } else {
    (void)io_->spawn([job = std::move(job)] {
      FileResult result = job.run();
      // If the server is gone by now, the result is simply dropped.
      if (const auto server = job.server.lock()) server->complete(std::move(result));
    });
  }
  return handle;
}

AssetId ServerCore::allocate() {
  uint32_t index;
  if (free_slots_.empty()) {
    index = static_cast<uint32_t>(entries_.size());
    entries_.emplace_back();
  } else {
    index = free_slots_.back();
    free_slots_.pop_back();
  }
  // A new slot starts at generation 1. When slot 5 is freed and reused, its id goes from {5, 1} to
  // {5, 2}, and live() rejects the old one.
  return AssetId{index, ++entries_[index].generation};
}

UntypedHandle ServerCore::add(const AssetType& type) {
  std::lock_guard lock(mutex_);
  const AssetId id = allocate();
  Entry& entry = entries_[id.index];
  entry.live = true;
  entry.path = {};
  entry.type = &type;
  // Loaded from the start, although the value enters the store only when the caller puts it there.
  // No by_path_ record is made, so no path request can find this asset.
  entry.state = LoadState::Loaded;
  auto token = std::make_shared<const HandleToken>(id, type, drops_);
  entry.token = token;
  return UntypedHandle(std::move(token));
}

// Runs on the I/O thread and only queues the result; the entries stay Loading until apply_finished
// resolves it.
void ServerCore::complete(FileResult result) {
  std::lock_guard lock(mutex_);
  finished_.push_back(std::move(result));
  waiting_.store(true, std::memory_order_release);
}

FileResult ServerCore::Job::run() const {
  FileResult result;
  result.sequence = sequence;
  result.file = file;
  result.folder = folder;
  try {
    if (folder) {
      list(result);
    } else {
      read(result);
    }
  } catch (const std::exception& e) {
    // A throwing loader fails its own assets like a reported error, so the waiting entries still
    // get an answer.
    result.failure = Failure{e.what()};
  }
  return result;
}

void ServerCore::Job::read(FileResult& result) const {
  auto where = locate(root, file);
  if (auto* failure = std::get_if<Failure>(&where)) {
    result.failure = std::move(*failure);
    return;
  }
  auto bytes = read_file(std::get<fs::path>(where));
  if (auto* failure = std::get_if<Failure>(&bytes)) {
    result.failure = std::move(*failure);
    return;
  }
  LoadContext context(file, server);
  auto loaded = loader->load(std::get<std::string>(bytes), context);
  if (auto* error = std::get_if<LoadError>(&loaded)) {
    result.failure = Failure{std::move(error->reason)};
    return;
  }
  // Labelled assets and dependencies are passed on only after success. On failure they go away
  // with the context.
  result.main = std::get<ErasedAsset>(std::move(loaded));
  result.labeled = std::move(context.labeled_);
  result.dependencies = std::move(context.dependencies_);
}

void ServerCore::Job::list(FileResult& result) const {
  auto where = locate(root, file);
  if (auto* failure = std::get_if<Failure>(&where)) {
    result.failure = std::move(*failure);
    return;
  }
  const fs::path& dir = std::get<fs::path>(where);
  std::error_code error;
  if (!fs::is_directory(dir, error)) {
    result.failure = Failure{"it is not a directory"};
    return;
  }
  std::vector<std::string> files;
  for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    // An error here only skips the entry: `continue` runs increment(), which resets `error` before
    // the loop tests it.
    if (!it->is_regular_file(error)) continue;
    const std::string relative = it->path().lexically_relative(dir).generic_string();
    // Builds the path as a caller would write it, even if the folder is a link. For folder "items"
    // and the file potions/a.ron below it this gives "items/potions/a.ron"; for the root the
    // relative path stands alone.
    files.push_back(file.empty() ? relative : file + "/" + relative);
  }
  if (error) {
    result.failure = Failure{error.message()};
    return;
  }
  // The order of directory iteration is unspecified; sorting makes the handles and the load
  // requests come in the same order everywhere.
  std::sort(files.begin(), files.end());

  LoadedFolder loaded;
  for (const auto& path : files) {
    const auto core = server.lock();
    if (!core) break;
    const AssetType* type = nullptr;
    {
      // Held only for the lookup, since load() below takes the same mutex. Files without a loader
      // are left out rather than reported as failures.
      std::lock_guard lock(core->mutex_);
      if (const auto loader = core->find_loader(path)) type = loader->type;
    }
    if (type) loaded.handles.push_back(core->load(path, *type, false));
  }
  // Copied before `loaded` is moved away. As dependencies of the folder, the files count in its
  // dependency load state.
  result.dependencies = loaded.handles;
  result.main = ErasedAsset::make(std::move(loaded));
}

// The mutex is held, and entry.path must already be set because the message names it.
void ServerCore::fail(Entry& entry, const Failure& failure) {
  entry.state = LoadState::Failed;
  if (failure.left_root) {
    logger.warn("Refusing to load asset {}: {}", entry.path.to_string(), failure.reason);
  } else {
    logger.error("Failed to load asset {}: {}", entry.path.to_string(), failure.reason);
  }
}

// Shares one result out among the entries waiting for it; the mutex is held. If "pack.ron" and
// "pack.ron#a" wait, the first gets the main value and the second the one labelled "a", and both
// take on all dependencies of the file. A failure is given to each of them.
void ServerCore::resolve(FileResult& result) {
  std::vector<AssetId> waiters;
  const auto flight = in_flight_.find({result.file, result.folder});
  // A result answers only the read that produced it; the number guards against taking the waiters
  // of another read of the same file.
  if (flight != in_flight_.end() && flight->second.sequence == result.sequence) {
    waiters = std::move(flight->second.waiters);
    in_flight_.erase(flight);
  }
  for (const AssetId id : waiters) {
    Entry* entry = live(id);
    if (!entry) continue;  // freed while its file was read
    if (result.failure) {
      fail(*entry, *result.failure);
      continue;
    }
    ErasedAsset* value = nullptr;
    if (entry->path.label.empty()) {
      value = result.main ? &*result.main : nullptr;
    } else {
      for (auto& [label, asset] : result.labeled) {
        // The search runs on after a match, so the last of several equal labels wins.
        if (label == entry->path.label) value = &asset;
      }
      if (!value) {
        fail(*entry, {fmt::format("the file has no asset labelled \"{}\"", entry->path.label)});
        continue;
      }
    }
    if (!value || !value->has_value()) continue;
    // Types are the same when their AssetType objects are the same, hence the comparison of
    // addresses. The loader was chosen by file name alone, so it may produce something other than
    // what was asked for.
    if (&value->type() != entry->type) {
      fail(*entry, {fmt::format("the file holds {}, not the requested {}", value->type().name, entry->type->name)});
      continue;
    }
    entry->state = LoadState::Loaded;
    entry->dependencies = result.dependencies;
    ready_.push_back({id, std::move(*value)});
  }
}

// Walks the dependencies depth first with the mutex held. The result is meant for the asset where
// the walk began: an asset reached a second time reports Loaded, as its real state already went up
// the first path that met it.
LoadState ServerCore::dependency_state(AssetId id, std::vector<uint32_t>& seen) const {
  const Entry* entry = live(id);
  if (!entry) return LoadState::NotLoaded;
  if (entry->state != LoadState::Loaded || entry->dependencies.empty()) return entry->state;
  if (std::find(seen.begin(), seen.end(), id.index) != seen.end()) return LoadState::Loaded;  // a cycle
  seen.push_back(id.index);
  LoadState state = LoadState::Loaded;
  for (const auto& dependency : entry->dependencies) {
    const LoadState of_dependency = dependency_state(dependency.id(), seen);
    // Failed outranks the rest and ends the walk at once. Loading does not: with dependencies
    // Loading and then Failed, the answer must be Failed, so the loop goes on.
    if (of_dependency == LoadState::Failed) return LoadState::Failed;
    if (of_dependency != LoadState::Loaded) state = LoadState::Loading;
  }
  return state;
}

void ServerCore::apply_finished(const AssetServer::StoreLookup& stores) {
  if (!waiting_.load(std::memory_order_acquire)) return;
  std::vector<FileResult> results;
  // Filled under the lock and used after it, so that stores are never called with the mutex held.
  std::vector<Ready> ready;
  {
    std::lock_guard lock(mutex_);
    // Cleared under the same mutex that guards the queues: a result arriving later sets the flag
    // again and is not overlooked.
    waiting_.store(false, std::memory_order_relaxed);
    results = std::exchange(finished_, {});
    // Background loads finish in any order; they take effect in the order they were requested.
    std::sort(results.begin(), results.end(), [](const auto& a, const auto& b) { return a.sequence < b.sequence; });
    for (auto& result : results) resolve(result);
    for (auto& item : ready_) {
      // An asset may have been freed since its blocking load finished; its value must not enter a
      // store, as nothing would remove it again.
      if (live(item.id)) ready.push_back(std::move(item));
    }
    ready_.clear();
  }
  for (auto& item : ready) {
    if (AssetStoreBase* store = stores(item.value.type())) {
      store->insert_erased(item.id, std::move(item.value));
    } else {
      logger.error("No store for asset type {}; dropping the loaded asset", item.value.type().name);
    }
  }
}

void ServerCore::free_unused(const AssetServer::StoreLookup& stores) {
  // Freeing an asset drops the handles it held on its dependencies, which may free those too.
  for (;;) {
    const std::vector<AssetId> dropped = drops_->take();
    if (dropped.empty()) return;
    std::vector<std::pair<AssetId, const AssetType*>> freed;
    // Outside the locked scope, so the dependency handles go away after the mutex is released and
    // before the next take() looks for newly dropped ids.
    std::vector<UntypedHandle> released;
    {
      std::lock_guard lock(mutex_);
      for (const AssetId id : dropped) {
        Entry* entry = live(id);
        // An id can also appear twice in a batch if its handle was renewed and dropped again; the
        // first pass frees it and the second finds it no longer live.
        if (!entry || !entry->token.expired()) continue;  // already gone, or wanted again
        // Added assets have no path of their own.
        if (auto it = by_path_.find(Key{entry->path.to_string(), entry->type}); it != by_path_.end() && it->second == id) {
          by_path_.erase(it);
        }
        // The type is noted now because the store is called after the lock is released, when the
        // slot may already have a new owner.
        freed.emplace_back(id, entry->type);
        for (auto& dependency : entry->dependencies) released.push_back(std::move(dependency));
        entry->live = false;
        entry->state = LoadState::NotLoaded;
        entry->dependencies.clear();
        entry->path = {};
        free_slots_.push_back(id.index);
      }
    }
    for (const auto& [id, type] : freed) {
      // The value may never have reached the store, for example after a failed load;
      // Assets<T>::remove ignores an id it does not hold.
      if (AssetStoreBase* store = stores(*type)) store->remove(id);
    }
  }
}

}  // namespace detail

UntypedHandle LoadContext::load_dependency(std::string_view path, const AssetType& type) {
  const auto server = server_.lock();
  // Loaders can run on after the server is destroyed; they then get an empty handle and no
  // dependency is recorded.
  if (!server) return {};
  UntypedHandle handle = server->load(path, type, false);
  // The recorded copy keeps the dependency alive even if the loader discards the handle it gets.
  dependencies_.push_back(handle);
  return handle;
}

std::variant<std::string, LoadError> LoadContext::read(std::string_view path) const {
  const auto server = server_.lock();
  if (!server) return LoadError{"the asset server is gone"};
  return server->read_below_root(path);
}

std::filesystem::path LoadContext::asset_root() const {
  const auto server = server_.lock();
  return server ? server->root() : std::filesystem::path{};
}

AssetServer::AssetServer(std::filesystem::path root, std::shared_ptr<task::TaskPool> io)
    : core_(std::make_shared<detail::ServerCore>(std::move(root), std::move(io))) {}
AssetServer::~AssetServer() = default;
AssetServer::AssetServer(AssetServer&&) noexcept = default;
AssetServer& AssetServer::operator=(AssetServer&&) noexcept = default;

void AssetServer::add_loader(const AssetType& type, std::initializer_list<std::string_view> endings,
                             Loading loading, detail::ErasedLoader load) {
  // Only the address of `type` is kept, so the object must outlive the server, as the static ones
  // from asset_type<T>() do.
  core_->add_loader(std::make_shared<const detail::Loader>(detail::Loader{&type, loading, std::move(load)}), endings);
}

void AssetServer::set_all_blocking(bool all_blocking) { core_->set_all_blocking(all_blocking); }

UntypedHandle AssetServer::load_untyped(std::string_view path, const AssetType& type) const {
  return core_->load(path, type, false);
}

UntypedHandle AssetServer::add_untyped(const AssetType& type) const { return core_->add(type); }

Handle<LoadedFolder> AssetServer::load_folder(std::string_view path) const {
  // The folder flag skips the choice of a loader and makes the job list files instead of reading
  // one.
  return Handle<LoadedFolder>::from_untyped(core_->load(path, asset_type<LoadedFolder>(), true));
}

LoadState AssetServer::load_state(AssetId id) const { return core_->load_state(id); }
LoadState AssetServer::dependency_load_state(AssetId id) const { return core_->dependency_load_state(id); }
std::optional<std::string> AssetServer::path_of(AssetId id) const { return core_->path_of(id); }
void AssetServer::apply_finished(const StoreLookup& stores) { core_->apply_finished(stores); }
void AssetServer::free_unused(const StoreLookup& stores) { core_->free_unused(stores); }
const std::filesystem::path& AssetServer::root() const { return core_->root(); }

}  // namespace engine::asset
