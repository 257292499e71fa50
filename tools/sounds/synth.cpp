/*
 * Provides the arithmetic and signal parts for building sound sample by sample. Sine, exponential
 * and square root are worked out here, and the wave tables, pitch, saturation, envelopes and
 * panning rest on them. Noise, Filter and Reverb carry state from one call to the next, so samples
 * must be fed in time order and separate signals need separate instances; the free functions
 * depend on their arguments alone. Phases are in cycles, times in seconds.
 */
#include "tools/sounds/synth.hpp"

#include <bit>
#include <cmath>  // frexp and ldexp only: exact everywhere

namespace tools::sounds {

// Truncates to whole frames; seconds must not be negative, as the result is unsigned.
std::size_t frames(double seconds) { return static_cast<std::size_t>(seconds * kRate); }

double sin2pi(double cycles) {
  double r = cycles - floor_(cycles);  // [0, 1)
  double sign = 1.0;
  if (r >= 0.5) {
    r -= 0.5;
    sign = -1.0;
  }
  if (r > 0.25) r = 0.5 - r;  // [0, 1/4]
  const double x = 2.0 * kPi * r;
  const double x2 = x * x;
  // Taylor series to x^17 (Horner, exact reciprocal factorials): below 1e-12 on [0, π/2].
  double sum = 1.0 / 355687428096000.0;  // 1/17!
  sum = sum * -x2 + 1.0 / 1307674368000.0;
  sum = sum * -x2 + 1.0 / 6227020800.0;
  sum = sum * -x2 + 1.0 / 39916800.0;
  sum = sum * -x2 + 1.0 / 362880.0;
  sum = sum * -x2 + 1.0 / 5040.0;
  sum = sum * -x2 + 1.0 / 120.0;
  sum = sum * -x2 + 1.0 / 6.0;
  sum = sum * -x2 + 1.0;
  return sign * sum * x;
}

namespace {

// e^r by its Taylor series to r^13 (Horner): below 1e-15 relative for |r| ≤ ln2 / 2.
double exp_series(double r) {
  constexpr std::array<double, 14> kInverseFactorial = {
      1.0,           1.0,           1.0 / 2,         1.0 / 6,          1.0 / 24,          1.0 / 120,
      1.0 / 720,     1.0 / 5040,    1.0 / 40320,     1.0 / 362880,     1.0 / 3628800,     1.0 / 39916800,
      1.0 / 479001600, 1.0 / 6227020800};
  double sum = kInverseFactorial[13];
  for (int n = 12; n >= 0; --n) sum = sum * r + kInverseFactorial[static_cast<std::size_t>(n)];
  return sum;
}

constexpr double kLn2 = 0.69314718055994530942;
constexpr int kSteps = 256;  // 2^(j/256) tabulated

// The argument is shifted down by ln2/2 to stay within the range exp_series is accurate on;
// multiplying by √2 undoes the shift. Entry 0 is thus e^(-ln2/2)·√2 = 1.
const std::array<double, kSteps> kPowersOfTwo = [] {
  std::array<double, kSteps> t{};
  for (int j = 0; j < kSteps; ++j) t[static_cast<std::size_t>(j)] = exp_series(j * kLn2 / kSteps - kLn2 / 2) * 1.4142135623730950488;
  return t;
}();

}  // namespace

double exp_(double x) {
  if (x < -700.0) return 0.0;
  if (x > 700.0) x = 700.0;  // 2^k stays a normal number
  // x = (k + j/256)·ln2 + r with |r| ≤ ln2/512: e^x = 2^k · 2^(j/256) · e^r.
  const double steps = floor_(x / kLn2 * kSteps + 0.5);
  const double r = x - steps * (kLn2 / kSteps);
  const auto n = static_cast<int64_t>(steps);
  // Division rounded towards minus infinity, so that j stays in 0..255 for negative n too: n = -1
  // gives k = -1 and j = 255.
  const int64_t k = n >= 0 ? n / kSteps : -((-n + kSteps - 1) / kSteps);
  const auto j = static_cast<std::size_t>(n - k * kSteps);
  const double series = 1.0 + r * (1.0 + r * (1.0 / 2 + r * (1.0 / 6 + r * (1.0 / 24 + r * (1.0 / 120)))));
  // Builds 2^k directly as the exponent field of a double; the limits on x above keep k + 1023
  // within the range of normal numbers.
  const auto bits = static_cast<uint64_t>(k + 1023) << 52;
  return kPowersOfTwo[j] * series * std::bit_cast<double>(bits);
}

double pow2(double x) { return exp_(x * 0.69314718055994530942); }

double midi_hz(double note) { return 440.0 * pow2((note - 69.0) / 12.0); }

double saturate(double x) {
  // tanh through the exponential.
  if (x > 20.0) return 1.0;
  if (x < -20.0) return -1.0;
  const double e = exp_(2.0 * x);
  return (e - 1.0) / (e + 1.0);
}

double sqrt_(double x) {
  // The negated test also sends NaN to 0, along with zero and negative input.
  if (!(x > 0.0)) return 0.0;
  int e = 0;
  const double m = std::frexp(x, &e);  // x = m · 2^e, m in [0.5, 1)
  // Halving the exponent gives a first guess close enough for eight Newton steps. For 9, m =
  // 0.5625 and e = 4 give 4.25, then about 3.18, closing in on 3.
  double y = std::ldexp(m + 0.5, e / 2);
  for (int i = 0; i < 8; ++i) y = 0.5 * (y + x / y);
  return y;
}

uint64_t Noise::next_u64() {
  // splitmix64
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The top 53 bits fill a double exactly; scaling gives values in [-1, 1).
double Noise::next() { return static_cast<double>(next_u64() >> 11) * (2.0 / 9007199254740992.0) - 1.0; }

namespace {

constexpr std::size_t kTable = 4096;

struct Tables {
  // The extra last entry closes the cycle, so interpolation from entry 4095 has a right-hand
  // neighbour. The row order must match the numeric values of Wave.
  std::array<std::array<double, kTable + 1>, 4> wave;
  Tables() {
    for (std::size_t i = 0; i <= kTable; ++i) {
      const double p = static_cast<double>(i) / kTable;
      double saw = 0.0, square = 0.0, triangle = 0.0;
      // Band-limited: 24 harmonics for the saw, the odd ones up to 23 for the others.
      for (int k = 1; k <= 24; ++k) {
        const double s = sin2pi(p * k);
        saw += s / k;
        if (k % 2 == 1) {
          square += s / k;
          triangle += ((k / 2) % 2 == 0 ? 1.0 : -1.0) * s / (static_cast<double>(k) * k);
        }
      }
      wave[0][i] = sin2pi(p);
      wave[1][i] = saw * (2.0 / kPi) * 0.9;
      wave[2][i] = square * (4.0 / kPi) * 0.85;
      wave[3][i] = triangle * (8.0 / (kPi * kPi));
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

}  // namespace

double wave(Wave w, double phase) {
  const double r = (phase - floor_(phase)) * kTable;
  const auto i = static_cast<std::size_t>(r);
  const double f = r - static_cast<double>(i);
  const auto& table = tables().wave[static_cast<std::size_t>(w)];
  return table[i] + (table[i + 1] - table[i]) * f;
}

Filter::Out Filter::step(double in, double cutoff_hz, double q) {
  // The coefficient is recomputed only when the requested cutoff changes; the comparison uses the
  // value before clamping.
  if (cutoff_hz != cached_cutoff_) {
    double fc = cutoff_hz;
    if (fc < 10.0) fc = 10.0;
    if (fc > 0.45 * kRate) fc = 0.45 * kRate;
    const double half = fc / (2.0 * kRate);  // π·fc/fs in cycles of 2π
    // The quarter-cycle shift turns sine into cosine, so g_ is tan(π·fc/fs). The upper clamp keeps
    // that cosine away from zero.
    g_ = sine(half) / sine(half + 0.25);
    cached_cutoff_ = cutoff_hz;
  }
  const double k = 1.0 / q;
  const double a1 = 1.0 / (1.0 + g_ * (g_ + k));
  const double a2 = g_ * a1;
  const double a3 = g_ * a2;
  const double v3 = in - ic2_;
  const double v1 = a1 * ic1_ + a2 * v3;
  const double v2 = ic2_ + a2 * ic1_ + a3 * v3;
  ic1_ = 2.0 * v1 - ic1_;
  ic2_ = 2.0 * v2 - ic2_;
  // Low-pass, band-pass and high-pass outputs of the same step; q must not be zero.
  return {v2, v1, in - k * v1 - v2};
}

Reverb::Reverb(double room, double damping) : room_(room), damping_(damping) {
  const std::array<std::size_t, 4> comb = {1116, 1277, 1422, 1617};
  const std::array<std::size_t, 2> pass = {556, 441};
  for (std::size_t side = 0; side < 2; ++side) {
    // The second side's delays are 23 samples longer, so the two channels differ although both get
    // the same input.
    for (std::size_t i = 0; i < 4; ++i) combs_[side][i].line.assign(comb[i] + 23 * side, 0.0);
    for (std::size_t i = 0; i < 2; ++i) passes_[side][i].line.assign(pass[i] + 23 * side, 0.0);
  }
}

std::array<double, 2> Reverb::step(double in) {
  std::array<double, 2> out{};
  for (std::size_t side = 0; side < 2; ++side) {
    double sum = 0.0;
    for (Comb& c : combs_[side]) {
      const double y = c.line[c.at];
      c.store = y * (1.0 - damping_) + c.store * damping_;
      // Feedback passes through the low-pass in store, so high frequencies fade sooner; room_ must
      // stay below 1 for the tail to die away.
      c.line[c.at] = in + c.store * room_;
      c.at = (c.at + 1) % c.line.size();
      sum += y;
    }
    for (AllPass& a : passes_[side]) {
      const double buffered = a.line[a.at];
      const double y = buffered - sum;
      a.line[a.at] = sum + buffered * 0.5;
      a.at = (a.at + 1) % a.line.size();
      sum = y;
    }
    out[side] = sum * 0.25;
  }
  return out;
}

// A level multiplied by this factor once per sample falls to 1/e after tau seconds.
Decay::Decay(double tau) : factor_(exp_(-1.0 / (tau * kRate))) {}

double strike(double t, double attack, double tau) {
  if (t < 0.0) return 0.0;
  if (t < attack) return t / attack;
  return exp_(-(t - attack) / tau);
}

// hold_end is a point in time, not a length. With hold_end 0.5 and release 0.2, t = 0.6 gives 0.5.
// A zero attack or release skips its ramp without dividing by zero.
double gate(double t, double attack, double hold_end, double release) {
  if (t < 0.0) return 0.0;
  if (t < attack) return t / attack;
  if (t < hold_end) return 1.0;
  if (t < hold_end + release) return 1.0 - (t - hold_end) / release;
  return 0.0;
}

// Equal-power panning: -1 gives {1, 0}, 0 gives about 0.707 on both sides, 1 gives {0, 1}. Outside
// [-1, 1] a gain can turn negative.
std::array<double, 2> pan(double position) {
  const double angle = (position + 1.0) * 0.125;  // 0 .. 1/4 cycle
  return {cos2pi(angle), sin2pi(angle)};
}

}  // namespace tools::sounds
