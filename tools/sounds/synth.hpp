#pragma once
// The sound generator's building blocks. Everything is plain double arithmetic (+ − × ÷, floor,
// ldexp) and our own series for sine and the exponential, so every machine makes the same
// samples; the platform's math library is never asked.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools::sounds {

inline constexpr int kRate = 44100;
inline constexpr double kPi = 3.14159265358979323846;

using Mono = std::vector<double>;

// ⌊x⌋ for |x| < 2^62, without a library call.
inline double floor_(double x) {
  const auto i = static_cast<double>(static_cast<int64_t>(x));
  return i > x ? i - 1.0 : i;
}

// Seconds to samples (rounded down).
std::size_t frames(double seconds);

// sin(2π·cycles), for any cycles, to 1e-12.
double sin2pi(double cycles);
inline double cos2pi(double cycles) { return sin2pi(cycles + 0.25); }
// e^x.
double exp_(double x);
// 2^x.
double pow2(double x);
// The frequency of a MIDI note (69 = A4 = 440 Hz; fractions are cents/100).
double midi_hz(double note);
// A smooth saturation: x for small x, towards ±1 for large.
double saturate(double x);
// √x for x ≥ 0 (Newton's method from a power-of-two guess).
double sqrt_(double x);

// White noise in [−1, 1) from a fixed seed.
class Noise {
 public:
  explicit Noise(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t next_u64();
  double next();                 // [−1, 1)
  double unit() { return (next() + 1.0) * 0.5; }  // [0, 1)

 private:
  uint64_t state_;
};

// Single-cycle waves read with linear interpolation; phase in cycles.
enum class Wave : uint8_t { Sine, Saw, Square, Triangle };
double wave(Wave w, double phase);

// sin(2π·cycles) from the sine table: what the sounds use (the series is for the tables).
inline double sine(double cycles) { return wave(Wave::Sine, cycles); }

// An oscillator with its own phase.
struct Osc {
  Wave shape = Wave::Sine;
  double phase = 0.0;
  double step(double hz) {
    const double v = wave(shape, phase);
    phase += hz / kRate;
    phase -= static_cast<double>(static_cast<int64_t>(phase));
    return v;
  }
};

// The state-variable filter (trapezoidal, stable at every cutoff): low, band and high pass at
// once. The cutoff may change every sample.
class Filter {
 public:
  struct Out {
    double low, band, high;
  };
  Out step(double in, double cutoff_hz, double q);
  double lowpass(double in, double cutoff_hz, double q = 0.707) { return step(in, cutoff_hz, q).low; }
  double bandpass(double in, double cutoff_hz, double q) { return step(in, cutoff_hz, q).band; }
  double highpass(double in, double cutoff_hz, double q = 0.707) { return step(in, cutoff_hz, q).high; }

 private:
  double ic1_ = 0.0, ic2_ = 0.0;
  double cached_cutoff_ = -1.0, g_ = 0.0;
};

// Removes a constant offset (a one-pole high pass near 10 Hz).
class DcBlocker {
 public:
  double step(double in) {
    const double out = in - last_in_ + 0.9986 * last_out_;
    last_in_ = in;
    last_out_ = out;
    return out;
  }

 private:
  double last_in_ = 0.0, last_out_ = 0.0;
};

// An echo line of a fixed length in samples.
class Delay {
 public:
  explicit Delay(std::size_t length) : line_(length, 0.0) {}
  // The sample written `length` steps ago; writes in + feedback × that.
  double step(double in, double feedback) {
    const double out = line_[at_];
    line_[at_] = in + out * feedback;
    at_ = (at_ + 1) % line_.size();
    return out;
  }

 private:
  std::vector<double> line_;
  std::size_t at_ = 0;
};

// A small stereo room (four damped combs and two all-passes per side, the right side's lines a
// little longer).
class Reverb {
 public:
  Reverb(double room, double damping);
  std::array<double, 2> step(double in);

 private:
  struct Comb {
    std::vector<double> line;
    std::size_t at = 0;
    double store = 0.0;
  };
  struct AllPass {
    std::vector<double> line;
    std::size_t at = 0;
  };
  double room_, damping_;
  std::array<std::array<Comb, 4>, 2> combs_;
  std::array<std::array<AllPass, 2>, 2> passes_;
};

// e^(−t/tau), stepped sample by sample (one multiplication each).
class Decay {
 public:
  explicit Decay(double tau);
  double step() {
    const double v = value_;
    value_ *= factor_;
    return v;
  }

 private:
  double value_ = 1.0;
  double factor_;
};

// Envelope pieces, t in seconds from the start.
// Rises linearly over `attack`, then falls as e^(−(t−attack)/tau).
double strike(double t, double attack, double tau);
// 0 → 1 over `attack`, 1 until `hold_end`, then 1 → 0 over `release`; 0 afterwards.
double gate(double t, double attack, double hold_end, double release);

// Constant-power pan: −1 left, 0 centre, 1 right.
std::array<double, 2> pan(double position);

}  // namespace tools::sounds
