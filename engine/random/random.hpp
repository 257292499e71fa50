#pragma once
// Random numbers: each thread draws from its own generator, seeded from the operating system the
// first time the thread draws. Nothing in the game fixes a seed; tests do, per thread, with the
// guards at the end of this file.
//
//   int roll = engine::random::range(0, 100);             // unbiased, in [0, 100)
//   float dx = engine::random::range(0.0f, 50.0f);        // in [0, 50), never 50
//   float u = engine::random::unit();                     // in [0, 1), 24 bits
//   const SpawnPoint* p = engine::random::pick(points);   // nullptr when empty
//
// Every draw is built from 32-bit words of the generator, in a fixed way that tests can script:
// - range(lo, hi) on integers takes one word w (two words, high then low, when hi - lo does not
//   fit in 32 bits), redraws while w falls in the incomplete last block of 2^32 mod (hi - lo)
//   values, and gives lo + w mod (hi - lo). So the word k gives lo + k for small k.
// - unit() takes one word w and gives (w >> 8) × 2^-24.
// - range(a, b) on f32 gives a + (b - a) × unit() and redraws a result that rounds up to b.
// Empty or reversed ranges give lo (a) without drawing.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>
#include <vector>

namespace engine::random {

uint32_t next_u32();
uint64_t next_u64();  // two words: high, then low

template <std::integral T>
  requires(!std::same_as<T, bool>)
T range(T lo, T hi) {
  using U = std::make_unsigned_t<T>;
  if (!(lo < hi)) return lo;
  uint64_t span = static_cast<U>(static_cast<U>(hi) - static_cast<U>(lo));
  uint64_t offset;
  if (span <= std::numeric_limits<uint32_t>::max()) {
    uint32_t rest = static_cast<uint32_t>((uint64_t{1} << 32) % span);
    uint32_t w;
    do {
      w = next_u32();
    } while (w > std::numeric_limits<uint32_t>::max() - rest);
    offset = w % span;
  } else {
    uint64_t rest = (0 - span) % span;  // 2^64 mod span
    uint64_t w;
    do {
      w = next_u64();
    } while (w > std::numeric_limits<uint64_t>::max() - rest);
    offset = w % span;
  }
  return static_cast<T>(static_cast<U>(static_cast<U>(lo) + static_cast<U>(offset)));
}

// In [0, 1), 24 bits of resolution.
float unit();

// In [a, b); a when the range is empty, reversed, or not finite.
float range(float a, float b);

// A uniform index in [0, n); 0 when n is 0.
inline std::size_t index(std::size_t n) { return range<std::size_t>(0, n); }

// A uniform element of items, nullptr when there is none.
template <class T>
T* pick(std::span<T> items) {
  if (items.empty()) return nullptr;
  return &items[index(items.size())];
}
template <class T>
const T* pick(const std::vector<T>& items) {
  return pick(std::span<const T>(items));
}

// ---------------------------------------------------------------------------------------------
// Test hooks: each applies to the current thread for its lifetime and restores what was there.

// The thread's generator restarts from a fixed seed, so draws repeat from run to run.
class FixedSeed {
 public:
  explicit FixedSeed(uint64_t seed);
  ~FixedSeed();
  FixedSeed(const FixedSeed&) = delete;
  FixedSeed& operator=(const FixedSeed&) = delete;

 private:
  uint64_t saved_[2];
  bool saved_seeded_;
};

// The next words come from this list, in order; after the last one the generator takes over.
class ScriptedDraws {
 public:
  explicit ScriptedDraws(std::vector<uint32_t> words);
  ~ScriptedDraws();
  ScriptedDraws(const ScriptedDraws&) = delete;
  ScriptedDraws& operator=(const ScriptedDraws&) = delete;

  // Words not drawn yet.
  std::size_t remaining() const;

 private:
  std::vector<uint32_t> saved_words_;
  std::size_t saved_next_;
};

}  // namespace engine::random
