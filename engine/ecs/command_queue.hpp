#pragma once
// A queue of deferred world changes. Commands are stored in place in reusable blocks (no
// allocation per command once the blocks exist) and applied in the order they were queued.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class World;

namespace detail {
// The commands queued on this thread so far: a schedule that saw it unchanged since it last
// applied its systems' queues knows they are all empty.
inline thread_local uint64_t commands_queued = 0;
}  // namespace detail

class CommandQueue {
 public:
  CommandQueue() = default;
  CommandQueue(CommandQueue&& other) noexcept { swap(other); }
  CommandQueue& operator=(CommandQueue&& other) noexcept {
    if (this != &other) {
      drop_pending();
      swap(other);
    }
    return *this;
  }
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;
  ~CommandQueue() { drop_pending(); }

  // Queues a command: anything callable as void(World&).
  template <class F>
  void push(F&& command) {
    using C = std::decay_t<F>;
    static_assert(alignof(C) <= kAlign, "over-aligned command");
    static_assert(std::is_invocable_v<C&, World&>, "a command is callable as void(World&)");
    std::byte* at = allocate(entry_size(sizeof(C)));
    auto* header = new (at) Header{&run<C>, static_cast<uint32_t>(entry_size(sizeof(C)))};
    (void)header;
    new (at + kHeaderSize) C(std::forward<F>(command));
    ++count_;
    ++detail::commands_queued;
  }

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }

  // Runs every queued command in order. Commands queued on this queue while it applies (an
  // observer triggered by one of them may queue more) wait for the next apply.
  void apply(World& world);

 private:
  struct Header {
    void (*run)(std::byte* command, World* world);  // world == nullptr: destroy without running
    uint32_t size;                                 // of the whole entry
  };
  struct Block {
    std::unique_ptr<std::byte[]> bytes;
    std::size_t capacity = 0;
    std::size_t used = 0;
  };
  static constexpr std::size_t kAlign = alignof(std::max_align_t);
  static constexpr std::size_t kHeaderSize = (sizeof(Header) + kAlign - 1) / kAlign * kAlign;
  static constexpr std::size_t kBlockSize = 4096;

  static constexpr std::size_t entry_size(std::size_t command_size) {
    return kHeaderSize + (command_size + kAlign - 1) / kAlign * kAlign;
  }

  template <class C>
  static void run(std::byte* at, World* world) {
    C* command = std::launder(reinterpret_cast<C*>(at));
    struct Destroy {
      C* c;
      ~Destroy() { c->~C(); }
    } destroy{command};
    if (world) (*command)(*world);
  }

  std::byte* allocate(std::size_t size);
  void run_all(World* world);  // world == nullptr: drop
  void drop_pending() { run_all(nullptr); }
  void reset();
  void swap(CommandQueue& other) noexcept;

  std::vector<Block> blocks_;
  std::size_t fill_ = 0;  // block being filled
  std::size_t count_ = 0;
};

}  // namespace engine
