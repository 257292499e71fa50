/*
 * Packs commands into reusable memory blocks and runs or drops them in queue order. Applying first
 * moves the contents into a local queue, then hands the emptied blocks back.
 */
#include "engine/ecs/command_queue.hpp"

#include <algorithm>

namespace engine {

std::byte* CommandQueue::allocate(std::size_t size) {
  // Moves past a block without enough room and does not return to it before reset(), even for a
  // smaller command, which keeps memory order equal to queue order.
  for (; fill_ < blocks_.size(); ++fill_) {
    Block& block = blocks_[fill_];
    if (block.capacity - block.used >= size) {
      std::byte* at = block.bytes.get() + block.used;
      block.used += size;
      return at;
    }
  }
  std::size_t capacity = std::max(kBlockSize, size);
  blocks_.push_back(Block{std::unique_ptr<std::byte[]>(new std::byte[capacity]), capacity, size});
  fill_ = blocks_.size() - 1;
  return blocks_.back().bytes.get();
}

void CommandQueue::run_all(World* world) {
  std::size_t b = 0;
  std::size_t offset = 0;
  auto step = [&](World* target) {
    std::byte* at = blocks_[b].bytes.get() + offset;
    const Header header = *std::launder(reinterpret_cast<Header*>(at));
    offset += header.size;  // consumed from here on, whatever the command does
    --count_;
    header.run(at + kHeaderSize, target);
  };
  try {
    for (; b < blocks_.size(); ++b, offset = 0) {
      while (offset < blocks_[b].used) step(world);
    }
  } catch (...) {
    // Resumes after the command that threw, as step() had already advanced the offset, and
    // destroys the rest unrun.
    for (; b < blocks_.size(); ++b, offset = 0) {
      while (offset < blocks_[b].used) step(nullptr);
    }
    reset();
    throw;
  }
  reset();
}

void CommandQueue::apply(World& world) {
  if (count_ == 0) return;
  // Commands pushed while these run land in the emptied queue, not in the blocks being walked.
  CommandQueue taken(std::move(*this));
  taken.run_all(&world);
  if (blocks_.empty()) swap(taken);  // keep the blocks for the next round
}

void CommandQueue::reset() {
  for (Block& block : blocks_) block.used = 0;
  fill_ = 0;
  count_ = 0;
}

void CommandQueue::swap(CommandQueue& other) noexcept {
  std::swap(blocks_, other.blocks_);
  std::swap(fill_, other.fill_);
  std::swap(count_, other.count_);
}

}  // namespace engine
