/*
 * Produces random words and floats from state kept per thread. Draws go through next_u32(), which
 * takes scripted words while any are left and otherwise the thread's generator, seeded on first
 * use. The guards swap parts of that state and put them back when destroyed, so they must end on
 * the thread that made them, innermost first.
 */
#include "engine/random/random.hpp"

#include <cmath>
#include <random>
#include <utility>

namespace engine::random {
namespace {

// PCG32 (XSH RR): 64-bit linear congruential state, 32-bit permuted output.
struct Generator {
  uint64_t state = 0;
  uint64_t increment = 1;  // odd

  static Generator seeded(uint64_t seed, uint64_t stream) {
    Generator g{0, (stream << 1) | 1};
    g.next();
    g.state += seed;
    g.next();
    return g;
  }

  uint32_t next() {
    uint64_t old = state;
    state = old * 6364136223846793005ULL + increment;
    auto xorshifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
    auto rotation = static_cast<uint32_t>(old >> 59);
    // With rotation 0 the left shift would be by 32, which is undefined for a 32-bit value; the
    // mask makes it 0.
    return (xorshifted >> rotation) | (xorshifted << ((32 - rotation) & 31));
  }
};

struct ThreadRandom {
  Generator generator;
  bool seeded = false;
  std::vector<uint32_t> script;
  std::size_t next_scripted = 0;
};

thread_local ThreadRandom current;

Generator& generator() {
  if (!current.seeded) {
    std::random_device device;
    auto word = [&] { return (uint64_t{device()} << 32) | device(); };
    uint64_t seed = word();
    current.generator = Generator::seeded(seed, word());
    current.seeded = true;
  }
  return current.generator;
}

}  // namespace

uint32_t next_u32() {
  if (current.next_scripted < current.script.size()) return current.script[current.next_scripted++];
  return generator().next();
}

uint64_t next_u64() {
  // A separate statement fixes the order: within one expression the two calls could run either way
  // round.
  uint64_t high = next_u32();
  return (high << 32) | next_u32();
}

// 24 bits fit a float exactly, so the largest result is 1 - 2^-24 and does not round to 1.
float unit() { return static_cast<float>(next_u32() >> 8) * 0x1p-24f; }

float range(float a, float b) {
  float span = b - a;
  // The negated test also catches NaN bounds; the second catches a span that overflows to
  // infinity.
  if (!(a < b) || !std::isfinite(span)) return a;
  for (;;) {
    float value = a + span * unit();
    if (value < b) return value;  // a result that rounded up to b is drawn again
  }
}

FixedSeed::FixedSeed(uint64_t seed) : saved_{current.generator.state, current.generator.increment},
                                      saved_seeded_(current.seeded) {
  current.generator = Generator::seeded(seed, 0x5851f42d4c957f2dULL);
  current.seeded = true;
}

FixedSeed::~FixedSeed() {
  current.generator = Generator{saved_[0], saved_[1]};
  current.seeded = saved_seeded_;
}

ScriptedDraws::ScriptedDraws(std::vector<uint32_t> words)
    : saved_words_(std::exchange(current.script, std::move(words))),
      saved_next_(std::exchange(current.next_scripted, 0)) {}

ScriptedDraws::~ScriptedDraws() {
  current.script = std::move(saved_words_);
  current.next_scripted = saved_next_;
}

// Reads the thread's current script, so with nested guards it counts the innermost one's words.
std::size_t ScriptedDraws::remaining() const { return current.script.size() - current.next_scripted; }

}  // namespace engine::random
