#include "tools/sounds/sounds.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <utility>

#include "engine/audio/encode.hpp"
#include "tools/sounds/synth.hpp"

namespace tools::sounds {
namespace {

// ---------------------------------------------------------------------------------------------
// Finishing: offset removed, short fades at both ends, the peak at −6 dBFS, 16 bits.

double peak_of(const Mono& x) {
  double peak = 0.0;
  for (double v : x) peak = std::max(peak, v < 0 ? -v : v);
  return peak;
}

int16_t quantise(double v) {
  const double r = floor_(v + 0.5);
  return static_cast<int16_t>(std::clamp(r, -32768.0, 32767.0));
}

Clip finish(std::string path, Mono x, double fade_in = 0.002, double fade_out = 0.02) {
  DcBlocker dc;
  for (double& v : x) v = dc.step(v);
  const std::size_t in = frames(fade_in), out = std::min(frames(fade_out), x.size());
  for (std::size_t i = 0; i < in && i < x.size(); ++i) x[i] *= static_cast<double>(i) / static_cast<double>(in);
  for (std::size_t i = 0; i < out; ++i) x[x.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(out);
  const double scale = kPeak / peak_of(x);
  Clip clip{std::move(path), 1, {}};
  clip.samples.reserve(x.size());
  for (double v : x) clip.samples.push_back(quantise(v * scale));
  return clip;
}

// A sound of `seconds`, sample by sample: f(t) with t in seconds.
Mono render(double seconds, const std::function<double(double)>& f) {
  Mono x(frames(seconds));
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = f(static_cast<double>(i) / kRate);
  return x;
}

// A bell or chime: partials at the given ratios of `hz`, the higher ones dying sooner.
struct Bell {
  double hz;
  std::vector<std::pair<double, double>> partials;  // ratio, level
  double tau;
  double value(double t) const {
    if (t < 0.0) return 0.0;
    double sum = 0.0;
    for (const auto& [ratio, level] : partials) sum += level * sine(hz * ratio * t) * exp_(-t * ratio / tau);
    return sum * std::min(1.0, t / 0.002);
  }
};

// Sparse crackles: random clicks, high-passed.
struct Crackle {
  Noise noise;
  Filter filter;
  double rate;  // clicks per second
  double cutoff;
  double step() {
    const double click = noise.unit() < rate / kRate ? noise.next() : 0.0;
    return filter.highpass(click, cutoff);
  }
};

// ---------------------------------------------------------------------------------------------
// Fireball: roaring, crackling fire.

Mono fireball_cast() {
  Noise noise(11);
  Filter body, rumble;
  Crackle crackle{Noise(12), {}, 90.0, 2500.0};
  return render(0.7, [&](double t) {
    const double sweep = 300.0 * pow2(t / 0.7 * 2.6);
    const double b = body.bandpass(noise.next(), sweep, 1.4) * gate(t, 0.35, 0.42, 0.28);
    const double r = rumble.lowpass(noise.next(), 160.0) * 3.0 * strike(t, 0.3, 0.25);
    const double c = crackle.step() * 6.0 * strike(t, 0.15, 0.35);
    return saturate(1.4 * (b + r + c));
  });
}

Mono fireball_move() {
  Noise noise(13);
  Filter roar, low;
  Crackle crackle{Noise(14), {}, 60.0, 3000.0};
  return render(1.6, [&](double t) {
    const double flicker = 0.8 + 0.2 * sine(5.3 * t) * sine(1.7 * t + 0.2);
    const double r = roar.bandpass(noise.next(), 420.0 + 120.0 * sine(0.9 * t), 0.9) * flicker;
    const double l = low.lowpass(noise.next(), 120.0) * 2.0;
    const double c = crackle.step() * 5.0;
    return saturate(1.2 * (r + l + c)) * gate(t, 0.12, 1.3, 0.3);
  });
}

Mono fireball_hit() {
  Noise noise(15);
  Filter blast;
  Crackle crackle{Noise(16), {}, 120.0, 2000.0};
  double phase = 0.0;
  return render(0.9, [&](double t) {
    phase += (40.0 + 60.0 * exp_(-t / 0.05)) / kRate;
    const double thump = sine(phase) * strike(t, 0.003, 0.16) * 1.6;
    const double b = blast.lowpass(noise.next(), 300.0 + 3700.0 * exp_(-t / 0.12), 0.8) * strike(t, 0.004, 0.22) * 1.8;
    const double c = crackle.step() * 5.0 * strike(t, 0.05, 0.3);
    return saturate(1.3 * (thump + b + c));
  });
}

// ---------------------------------------------------------------------------------------------
// Frostbolt: glassy pings, icy air and shatter.

const std::vector<std::pair<double, double>> kGlass = {{1.0, 1.0}, {2.76, 0.5}, {5.40, 0.25}, {8.93, 0.12}};

Mono frostbolt_cast() {
  Noise noise(21);
  Filter air;
  const std::array<double, 4> notes = {88.0, 92.0, 95.0, 100.0};  // E6 G#6 B6 E7
  return render(0.9, [&](double t) {
    double sum = 0.0;
    for (std::size_t k = 0; k < notes.size(); ++k) {
      sum += Bell{midi_hz(notes[k]), kGlass, 0.2}.value(t - 0.085 * static_cast<double>(k)) * 0.5;
    }
    const double a = air.highpass(noise.next(), 5000.0) * gate(t, 0.3, 0.35, 0.3) * 0.5;
    return sum + a;
  });
}

Mono frostbolt_move() {
  Noise noise(22);
  Filter whistle, air;
  return render(1.3, [&](double t) {
    const double centre = 2200.0 + 180.0 * sine(3.1 * t) + 60.0 * sine(7.7 * t);
    const double w = whistle.bandpass(noise.next(), centre, 9.0) * 0.35;
    const double a = air.highpass(noise.next(), 6000.0) * 0.25;
    const double shimmer = sine(midi_hz(100.0) * t) * 0.04 * (0.5 + 0.5 * sine(6.0 * t));
    return (w + a + shimmer) * gate(t, 0.1, 1.0, 0.3);
  });
}

Mono frostbolt_hit() {
  Noise noise(23);
  Noise picks(24);
  Filter crack;
  std::vector<std::pair<double, double>> pings;  // start, hz
  for (int i = 0; i < 9; ++i) {
    // One draw after the other (arguments have no order of their own): the pitch, then the start.
    const double hz = 2000.0 + picks.unit() * 4500.0;
    pings.emplace_back(picks.unit() * 0.16, hz);
  }
  return render(0.7, [&](double t) {
    const double c = crack.highpass(noise.next(), 3000.0) * strike(t, 0.002, 0.05) * 1.2;
    double p = 0.0;
    for (const auto& [start, hz] : pings) {
      p += Bell{hz, {{1.0, 1.0}, {2.76, 0.4}}, 0.09}.value(t - start) * 0.3;
    }
    return c + p;
  });
}

// ---------------------------------------------------------------------------------------------
// Mend: warm major tones.

double warm(double hz, double t) { return sine(hz * t) + 0.3 * sine(2.0 * hz * t) + 0.08 * sine(3.0 * hz * t); }

Mono mend_cast() {
  const std::array<double, 4> notes = {72.0, 76.0, 79.0, 84.0};  // C5 E5 G5 C6
  return render(0.9, [&](double t) {
    double sum = 0.0;
    for (std::size_t k = 0; k < notes.size(); ++k) {
      const double start = 0.11 * static_cast<double>(k);
      const double hz = midi_hz(notes[k] + 0.08 * sine(5.0 * t));
      sum += warm(hz, t) * strike(t - start, 0.04, 0.35);
    }
    return sum;
  });
}

Mono mend_move() {
  const std::array<double, 3> notes = {72.0, 76.0, 79.0};
  return render(1.3, [&](double t) {
    double sum = 0.0;
    for (double note : notes) {
      for (double cents : {-0.04, 0.04}) sum += warm(midi_hz(note + cents), t);
    }
    const double tremolo = 0.8 + 0.2 * sine(4.0 * t);
    return sum * tremolo * gate(t, 0.2, 0.9, 0.4);
  });
}

Mono mend_hit() {
  const std::array<double, 4> chord = {72.0, 76.0, 79.0, 84.0};
  return render(1.0, [&](double t) {
    double sum = Bell{midi_hz(96.0), {{1.0, 1.0}, {2.0, 0.4}, {3.0, 0.2}, {4.2, 0.1}}, 0.5}.value(t) * 0.6;
    for (double note : chord) sum += warm(midi_hz(note), t) * strike(t, 0.03, 0.3) * 0.5;
    return sum;
  });
}

// ---------------------------------------------------------------------------------------------
// Shadowbind: low, dissonant and binding.

Mono shadowbind_cast() {
  Osc a{Wave::Saw}, b{Wave::Saw};
  Filter filter;
  return render(0.85, [&](double t) {
    const double glide = 1.0 - 0.15 * (t / 0.85);
    const double x = a.step(midi_hz(38.0) * glide) + b.step(midi_hz(39.0) * glide);  // D2 against E♭2
    const double swell = gate(t, 0.6, 0.7, 0.15);
    return saturate(1.5 * filter.lowpass(x, 350.0 + 700.0 * swell, 2.0)) * swell;
  });
}

Mono shadowbind_move() {
  Osc growl{Wave::Saw};
  Noise noise(41);
  Filter low, whisper;
  return render(1.3, [&](double t) {
    const double pulse = 0.6 + 0.4 * sine(7.0 * t);
    const double g = low.lowpass(growl.step(midi_hz(33.0) * (1.0 + 0.01 * sine(0.7 * t))), 600.0, 1.5) * pulse;
    const double w = whisper.bandpass(noise.next(), 900.0 + 200.0 * sine(1.3 * t), 4.0) * 0.25;
    return (g + w) * gate(t, 0.12, 1.0, 0.3);
  });
}

Mono shadowbind_hit() {
  Noise noise(42);
  Filter rattle;
  double phase = 0.0;
  return render(0.8, [&](double t) {
    phase += (35.0 + 30.0 * exp_(-t / 0.06)) / kRate;
    const double thud = sine(phase) * strike(t, 0.003, 0.15);
    const double clank = sine(420.0 * t) * sine(667.0 * t) * strike(t, 0.002, 0.2) * 0.7;
    double chains = 0.0;
    for (double start : {0.09, 0.19, 0.3}) chains += strike(t - start, 0.002, 0.025);
    const double r = rattle.bandpass(noise.next(), 2500.0, 3.0) * chains * 0.8;
    return saturate(1.2 * (thud + clank + r));
  });
}

// ---------------------------------------------------------------------------------------------
// Starfall: sparkling bells and a falling star.

const std::vector<std::pair<double, double>> kStar = {{1.0, 1.0}, {2.0, 0.3}, {3.01, 0.35}, {4.97, 0.15}};

std::vector<std::pair<double, double>> twinkles(uint64_t seed, int count, double span, double low, double high) {
  Noise n(seed);
  std::vector<std::pair<double, double>> out;
  for (int i = 0; i < count; ++i) {
    const double where = low + n.unit() * (high - low);  // drawn first, then the start
    out.emplace_back(n.unit() * span, where);
  }
  return out;
}

Mono starfall_cast() {
  Noise noise(51);
  Filter shimmer;
  const auto sparks = twinkles(52, 10, 0.5, 0.0, 1.0);
  return render(0.75, [&](double t) {
    double sum = 0.0;
    for (const auto& [start, where] : sparks) {
      const double hz = 1500.0 * pow2(start / 0.5 * 1.4 + where * 0.3);  // rising with time
      sum += Bell{hz, kStar, 0.12}.value(t - start) * 0.35;
    }
    const double s = shimmer.bandpass(noise.next(), 6000.0, 2.0) * gate(t, 0.4, 0.5, 0.25) * 0.4;
    return sum + s;
  });
}

Mono starfall_move() {
  const auto sparks = twinkles(53, 16, 1.1, 0.0, 1.0);
  double phase = 0.0;
  return render(1.3, [&](double t) {
    phase += 2400.0 * pow2(-2.0 * t / 1.3) * (1.0 + 0.01 * sine(9.0 * t)) / kRate;
    double sum = sine(phase) * 0.35 * gate(t, 0.08, 1.05, 0.25);
    for (const auto& [start, where] : sparks) sum += Bell{2500.0 + 3000.0 * where, kStar, 0.06}.value(t - start) * 0.15;
    return sum;
  });
}

Mono starfall_hit() {
  Noise noise(54);
  Filter pop;
  const std::array<double, 4> chord = {81.0, 85.0, 88.0, 93.0};  // A5 C#6 E6 A6
  const auto sparks = twinkles(55, 14, 0.7, 0.0, 1.0);
  return render(1.0, [&](double t) {
    double sum = pop.bandpass(noise.next(), 3000.0, 0.7) * strike(t, 0.001, 0.03);
    for (double note : chord) {
      const double hz = midi_hz(note);
      const double index = 1.5 * exp_(-t / 0.15);
      sum += sine(hz * t + index / (2.0 * kPi) * sine(3.5 * hz * t)) * strike(t, 0.002, 0.35) * 0.3;
    }
    for (const auto& [start, where] : sparks) sum += Bell{3000.0 + 3500.0 * where, kStar, 0.05}.value(t - start) * 0.12;
    return sum;
  });
}

// ---------------------------------------------------------------------------------------------
// The player: swings and hits short and dry, the dash a quick rush of air, meditation a calm hum.

Mono swing(uint64_t seed, double low, double high, double seconds, double tone_hz) {
  Noise noise(seed);
  Filter air;
  const double peak_at = seconds * 0.35;
  return render(seconds, [&](double t) {
    const double rise = t < peak_at ? t / peak_at : 1.0 - (t - peak_at) / (seconds - peak_at);
    const double centre = low + (high - low) * rise * rise;
    const double a = air.bandpass(noise.next(), centre, 2.2);
    const double tone = tone_hz > 0.0 ? sine(tone_hz * (0.8 + 0.4 * rise) * t) * 0.08 : 0.0;
    return (a + tone) * strike(t, peak_at, (seconds - peak_at) / 3.0);
  });
}

Mono melee_hit() {
  Noise noise(61);
  Filter body, click;
  double phase = 0.0;
  return render(0.2, [&](double t) {
    phase += (60.0 + 90.0 * exp_(-t / 0.02)) / kRate;
    const double thump = sine(phase) * strike(t, 0.002, 0.045);
    const double b = body.lowpass(noise.next(), 2500.0) * strike(t, 0.001, 0.025) * 1.5;
    const double c = click.highpass(noise.next(), 5000.0) * strike(t, 0.0005, 0.004) * 0.8;
    return saturate(1.5 * (thump + b + c));
  });
}

Mono melee_critical() {
  Noise noise(62);
  Filter body;
  double phase = 0.0;
  return render(0.45, [&](double t) {
    phase += (45.0 + 75.0 * exp_(-t / 0.025)) / kRate;
    const double thump = sine(phase) * strike(t, 0.002, 0.07) * 1.2;
    const double b = body.lowpass(noise.next(), 3500.0) * strike(t, 0.001, 0.03) * 1.5;
    const double ring = Bell{1250.0, {{1.0, 1.0}, {1.496, 0.7}, {2.152, 0.5}, {3.01, 0.25}}, 0.15}.value(t) * 0.5;
    return saturate(1.8 * (thump + b + ring));
  });
}

Mono dash() {
  Noise noise(63);
  Filter rush, low;
  return render(0.45, [&](double t) {
    const double centre = 700.0 * pow2(t / 0.45 * 2.2);
    const double r = rush.bandpass(noise.next(), centre, 1.8) * strike(t, 0.06, 0.1);
    const double l = low.lowpass(noise.next(), 300.0) * strike(t, 0.01, 0.05) * 1.5;
    return r + l;
  });
}

Mono meditation() {
  Noise noise(64);
  Filter breath;
  return render(4.0, [&](double t) {
    double hum = 0.0;
    hum += warm(110.0, t) * 0.6;                     // A2
    hum += warm(110.5, t) * 0.3;                     // slow beating against it
    hum += sine(165.0 * t) * 0.25;                 // E3
    hum += sine(220.0 * t) * 0.15 * (0.7 + 0.3 * sine(0.5 * t));  // A3, swelling
    const double b = breath.lowpass(noise.next(), 400.0) * (0.6 + 0.4 * sine(0.25 * t)) * 0.8;
    return (hum + b) * gate(t, 0.8, 3.0, 1.0);
  });
}

// ---------------------------------------------------------------------------------------------
// Music. A loop is rendered twice in a row, every note and echo running on from the first pass
// into the second, and the second pass is kept: its end flows into its start exactly as it would
// while looping.

struct Stereo {
  Mono left, right;
  explicit Stereo(std::size_t n) : left(n, 0.0), right(n, 0.0) {}
  std::size_t size() const { return left.size(); }
};

using Voice = std::function<double(double)>;

// Where a note goes: a mix, at a level and a place between the speakers.
struct Send {
  Stereo* to;
  double level;
  double position;
};

// Adds a note of `length` frames starting at `at` to each send, once per pass, cut at the end of
// the second, its last 5 ms faded out. `make` gives a fresh voice for each pass (oscillators and
// filters from rest, the same noise), so both passes play the note alike and the tails that cross
// the loop's end match.
void add_note(std::initializer_list<Send> sends, std::size_t loop, std::size_t at, std::size_t length,
              const std::function<Voice()>& make) {
  const std::size_t fade = std::min(length, frames(0.005));
  std::vector<std::array<double, 2>> gains;
  for (const Send& send : sends) gains.push_back({pan(send.position)[0] * send.level, pan(send.position)[1] * send.level});
  for (std::size_t pass = 0; pass < 2; ++pass) {
    Voice voice = make();
    const std::size_t start = at + pass * loop;
    for (std::size_t i = 0; i < length; ++i) {
      double v = voice(static_cast<double>(i) / kRate);
      if (length - i <= fade) v *= static_cast<double>(length - i - 1) / static_cast<double>(fade);
      std::size_t k = 0;
      for (const Send& send : sends) {
        const auto& g = gains[k++];
        if (start + i >= send.to->size()) continue;
        send.to->left[start + i] += v * g[0];
        send.to->right[start + i] += v * g[1];
      }
    }
  }
}

Loop finish_loop(std::string path, Stereo mix, std::size_t bar_frames, std::size_t bars) {
  const std::size_t loop = bar_frames * bars;
  DcBlocker dc_left, dc_right;
  for (std::size_t i = 0; i < mix.size(); ++i) {
    mix.left[i] = dc_left.step(mix.left[i]);
    mix.right[i] = dc_right.step(mix.right[i]);
  }
  double peak = 0.0;
  for (std::size_t i = loop; i < 2 * loop; ++i) peak = std::max({peak, mix.left[i] < 0 ? -mix.left[i] : mix.left[i],
                                                                 mix.right[i] < 0 ? -mix.right[i] : mix.right[i]});
  const double scale = kPeak / peak;
  Loop out{{std::move(path), 2, {}}, bar_frames, bars};
  out.clip.samples.reserve(loop * 2);
  for (std::size_t i = loop; i < 2 * loop; ++i) {
    out.clip.samples.push_back(quantise(mix.left[i] * scale));
    out.clip.samples.push_back(quantise(mix.right[i] * scale));
  }
  return out;
}

// A voice that plays `f` with fresh oscillators and filters each time it is made.
template <class F>
std::function<Voice()> stateless(F f) {
  return [f] { return Voice(f); };
}

Loop menu_theme() {
  // D minor, 72 beats a minute: 36,750 frames a beat, 12 bars of four beats = 40 s.
  constexpr std::size_t kBeat = 36750, kBar = 4 * kBeat, kBars = 12, kLoop = kBar * kBars;
  const double beat_s = static_cast<double>(kBeat) / kRate;
  Stereo mix(2 * kLoop);
  Stereo bell_send(2 * kLoop);

  // Root (MIDI, octave 2) and chord tones of each bar: Dm B♭ F C Dm B♭ Gm A Dm F C A.
  struct Chord {
    int root;
    std::array<int, 3> tones;
  };
  const std::array<Chord, kBars> chords = {{{38, {62, 65, 69}},
                                             {34, {62, 65, 70}},
                                             {41, {60, 65, 69}},
                                             {36, {60, 64, 67}},
                                             {38, {62, 65, 69}},
                                             {34, {62, 65, 70}},
                                             {43, {62, 67, 70}},
                                             {45, {61, 64, 69}},
                                             {38, {62, 65, 69}},
                                             {41, {60, 65, 69}},
                                             {36, {60, 64, 67}},
                                             {45, {61, 64, 69}}}};

  for (std::size_t bar = 0; bar < kBars; ++bar) {
    const Chord& c = chords[bar];
    const std::size_t at = bar * kBar;
    // Pad: the chord an octave down on two slightly detuned saws, soft, held over the bar and
    // fading into the next.
    for (std::size_t k = 0; k < 3; ++k) {
      const double hz = midi_hz(c.tones[k] - 12.0);
      const double hold = 4.0 * beat_s;
      add_note({{&mix, 0.16, -0.5 + 0.5 * static_cast<double>(k)}}, kLoop, at, kBar + frames(1.6), [hz, hold] {
        return Voice([hz, hold, a = Osc{Wave::Saw}, b = Osc{Wave::Saw}, f = Filter{}](double t) mutable {
          const double x = a.step(hz * 0.997) + b.step(hz * 1.003);
          return f.lowpass(x, 900.0, 0.8) * gate(t, 1.2, hold, 1.6);
        });
      });
    }
    // Bass: the root, soft and long.
    add_note({{&mix, 0.5, 0.0}}, kLoop, at, kBar + frames(0.5), [hz = midi_hz(c.root), beat_s] {
      return Voice([hz, beat_s, decay = Decay(4.0)](double t) mutable {
        return warm(hz, t) * gate(t, 0.05, 3.6 * beat_s, 0.6) * decay.step();
      });
    });
    // Harp: the chord broken in eighths, up and down.
    const std::array<int, 8> order = {0, 1, 2, 3, 2, 1, 0, 1};
    for (std::size_t i = 0; i < 8; ++i) {
      const int tone = order[i] == 3 ? c.tones[0] + 12 : c.tones[static_cast<std::size_t>(order[i])];
      add_note({{&mix, 0.12, i % 2 ? 0.35 : -0.35}}, kLoop, at + i * kBeat / 2, frames(1.8),
               [hz = midi_hz(tone)] {
                 return Voice([hz, decay = Decay(0.6)](double t) mutable {
                   // Harmonics 1 to 4, the higher dying sooner: e^(−t·h/0.6) as powers of one decay.
                   const double e = decay.step();
                   double v = 0.0, d = 1.0;
                   for (int h = 1; h <= 4; ++h) {
                     d *= e;
                     v += sine(hz * h * t) * d / h;
                   }
                   return v * std::min(1.0, t / 0.003);
                 });
               });
    }
  }
  // Bells: a slow tune on top, sent to the room more than the rest.
  struct Note {
    std::size_t bar, beat;
    int midi;
    double beats;
  };
  const std::array<Note, 14> melody = {{{0, 0, 74, 2}, {0, 2, 77, 2}, {1, 0, 81, 3}, {2, 0, 79, 2}, {2, 2, 77, 2},
                                        {3, 0, 76, 4}, {4, 0, 74, 2}, {4, 2, 77, 2}, {5, 0, 82, 3}, {6, 0, 81, 2},
                                        {6, 2, 79, 2}, {7, 0, 76, 4}, {9, 0, 81, 4}, {11, 0, 73, 4}}};
  for (const Note& n : melody) {
    const std::size_t at = n.bar * kBar + n.beat * kBeat;
    const std::size_t length = static_cast<std::size_t>(n.beats * kBeat) + frames(2.0);
    const auto bell = [hz = midi_hz(n.midi)] {
      return Voice([hz, index = Decay(0.5), level = Decay(0.9)](double t) mutable {
        const double i = 2.0 * index.step();
        return sine(hz * t + i / (2.0 * kPi) * sine(3.5 * hz * t)) * level.step() * std::min(1.0, t / 0.005);
      });
    };
    add_note({{&mix, 0.22, 0.15}, {&bell_send, 0.22, 0.15}}, kLoop, at, length, bell);
  }
  // The room: everything a little, the bells more.
  Reverb room(0.86, 0.3);
  for (std::size_t i = 0; i < mix.size(); ++i) {
    const double send = (mix.left[i] + mix.right[i]) * 0.25 + (bell_send.left[i] + bell_send.right[i]) * 0.5;
    const auto wet = room.step(send);
    mix.left[i] += wet[0] * 0.9;
    mix.right[i] += wet[1] * 0.9;
  }
  return finish_loop("music/menu_theme.ogg", std::move(mix), kBar, kBars);
}

// A burst of noise through a filter, the same noise every time the voice is made.
std::function<Voice()> noise_hit(std::vector<double> noise, double cutoff, bool high, double q, double tau, double tone_hz) {
  auto shared = std::make_shared<const std::vector<double>>(std::move(noise));
  return [=] {
    return Voice([=, f = Filter{}, i = std::size_t{0}](double t) mutable {
      const double n = (*shared)[std::min(i++, shared->size() - 1)];
      const double filtered = high ? f.highpass(n, cutoff, q) : f.bandpass(n, cutoff, q);
      const double tone = tone_hz > 0.0 ? sine(tone_hz * t) * strike(t, 0.001, 0.05) * 0.6 : 0.0;
      return filtered * strike(t, 0.0005, tau) + tone;
    });
  };
}

std::vector<double> noise_block(Noise& noise, double seconds) {
  std::vector<double> out(frames(seconds));
  for (double& v : out) v = noise.next();
  return out;
}

Loop game_theme() {
  // E minor, 126 beats a minute: 21,000 frames a beat, 20 bars of four beats = 38.1 s. The first
  // four bars are drums and bass, then snare and arpeggio join, and the last eight carry the tune.
  constexpr std::size_t kBeat = 21000, kSixteenth = kBeat / 4, kBar = 4 * kBeat, kBars = 20, kLoop = kBar * kBars;
  Stereo mix(2 * kLoop);
  Stereo echo_send(2 * kLoop);

  struct Chord {
    int root;  // octave 2
    std::array<int, 3> tones;
  };
  // Em C G D.
  const std::array<Chord, 4> cycle = {{{40, {64, 67, 71}}, {36, {60, 64, 67}}, {43, {62, 67, 71}}, {38, {62, 66, 69}}}};

  Noise hats(71), snares(72);
  for (std::size_t bar = 0; bar < kBars; ++bar) {
    const Chord& c = cycle[bar % 4];
    const std::size_t at = bar * kBar;
    const bool full = bar >= 4;

    // Kick on every beat, and on the last eighth of every second bar.
    std::vector<std::size_t> kicks = {0, kBeat, 2 * kBeat, 3 * kBeat};
    if (bar % 2 == 1) kicks.push_back(3 * kBeat + kBeat / 2);
    for (std::size_t k : kicks) {
      add_note({{&mix, 0.75, 0.0}}, kLoop, at + k, frames(0.35), stateless([](double t) {
                 // A sweep from 150 Hz down to 48 Hz, its phase in closed form.
                 const double phase = 48.0 * t + 102.0 * 0.03 * (1.0 - exp_(-t / 0.03));
                 return sine(phase) * strike(t, 0.001, 0.16);
               }));
    }
    // Snare on two and four once the groove is full.
    if (full) {
      for (std::size_t k : {kBeat, 3 * kBeat}) {
        add_note({{&mix, 0.9, 0.05}}, kLoop, at + k, frames(0.3), noise_hit(noise_block(snares, 0.3), 1800.0, false, 0.8, 0.1, 190.0));
      }
    }
    // Hats on every sixteenth, the off-beats stronger; an open one before the third beat.
    for (std::size_t s = 0; s < 16; ++s) {
      const bool open = full && s == 6;
      const double level = (s % 4 == 2 ? 0.6 : 0.33) * (open ? 1.3 : 1.0);
      add_note({{&mix, level, 0.3}}, kLoop, at + s * kSixteenth, frames(open ? 0.3 : 0.06),
               noise_hit(noise_block(hats, open ? 0.3 : 0.06), 7500.0, true, 0.707, open ? 0.09 : 0.018, 0.0));
    }
    // Bass: driving eighths on the root, the off-beats an octave up.
    for (std::size_t e = 0; e < 8; ++e) {
      const double hz = midi_hz(c.root + (e % 2 == 1 && e != 7 ? 12 : 0));
      add_note({{&mix, 0.42, 0.0}}, kLoop, at + e * kBeat / 2, kBeat / 2, [hz] {
        return Voice([hz, osc = Osc{Wave::Saw}, f = Filter{}](double t) mutable {
          const double cutoff = 250.0 + 1400.0 * exp_(-t / 0.06);
          return f.lowpass(osc.step(hz), cutoff, 1.4) * gate(t, 0.003, 0.2, 0.03);
        });
      });
    }
    // Arpeggio in sixteenths through the echo, from the fifth bar.
    if (full) {
      const std::array<int, 8> order = {0, 1, 2, 1, 0, 1, 2, 3};
      for (std::size_t s = 0; s < 16; ++s) {
        const auto o = static_cast<std::size_t>(order[s % 8]);
        const int tone = o == 3 ? c.tones[0] + 12 : c.tones[o];
        const auto voice = [hz = midi_hz(tone + 12)] {
          return Voice([hz, osc = Osc{Wave::Square}, f = Filter{}](double t) mutable {
            return f.lowpass(osc.step(hz), 2600.0, 0.9) * strike(t, 0.002, 0.07);
          });
        };
        add_note({{&mix, 0.16, s % 2 ? 0.5 : -0.5}, {&echo_send, 0.14, s % 2 ? -0.5 : 0.5}}, kLoop, at + s * kSixteenth,
                 frames(0.3), voice);
      }
    }
  }
  // The tune, over the last eight bars.
  struct Note {
    std::size_t sixteenth;  // from the start of the tune
    int midi;
    std::size_t length;  // sixteenths
  };
  const std::array<Note, 24> tune = {{{0, 76, 6},  {6, 79, 2},  {8, 78, 4},  {12, 76, 4}, {16, 72, 6},  {22, 74, 2},
                                      {24, 76, 8}, {32, 79, 6}, {38, 81, 2}, {40, 83, 4}, {44, 81, 4},  {48, 78, 8},
                                      {56, 74, 4}, {60, 78, 4}, {64, 76, 6}, {70, 79, 2}, {72, 78, 4},  {76, 76, 4},
                                      {80, 72, 6}, {86, 74, 2}, {88, 76, 4}, {92, 79, 4}, {96, 78, 16}, {112, 74, 16}}};
  const std::size_t tune_start = 12 * kBar;
  for (const Note& n : tune) {
    const double hz = midi_hz(n.midi);
    const double hold = static_cast<double>(n.length * kSixteenth) / kRate * 0.9;
    const auto voice = [hz, hold] {
      return Voice([hz, hold, a = Osc{Wave::Saw}, b = Osc{Wave::Square}, f = Filter{}](double t) mutable {
        const double vibrato = 1.0 + 0.004 * sine(5.5 * t) * std::min(1.0, t / 0.3);
        const double x = a.step(hz * vibrato) * 0.6 + b.step(hz * vibrato * 0.5) * 0.4;
        return f.lowpass(x, 3000.0, 1.0) * gate(t, 0.01, hold, 0.08);
      });
    };
    const std::size_t at = tune_start + n.sixteenth * kSixteenth;
    const std::size_t length = n.length * kSixteenth + frames(0.1);
    add_note({{&mix, 0.28, 0.1}, {&echo_send, 0.14, -0.2}}, kLoop, at, length, voice);
  }
  // A dotted-eighth echo on the arpeggio and the tune.
  Delay echo_left(3 * kSixteenth), echo_right(3 * kSixteenth + kSixteenth / 2);
  for (std::size_t i = 0; i < mix.size(); ++i) {
    mix.left[i] += echo_left.step(echo_send.left[i], 0.35) * 0.6;
    mix.right[i] += echo_right.step(echo_send.right[i], 0.35) * 0.6;
  }
  return finish_loop("music/game_theme.ogg", std::move(mix), kBar, kBars);
}

}  // namespace

std::vector<Clip> effects() {
  std::vector<Clip> out;
  out.push_back(finish("spells/fireball/cast.wav", fireball_cast()));
  out.push_back(finish("spells/fireball/move.wav", fireball_move()));
  out.push_back(finish("spells/fireball/hit.wav", fireball_hit()));
  out.push_back(finish("spells/frostbolt/cast.wav", frostbolt_cast()));
  out.push_back(finish("spells/frostbolt/move.wav", frostbolt_move()));
  out.push_back(finish("spells/frostbolt/hit.wav", frostbolt_hit()));
  out.push_back(finish("spells/mend/cast.wav", mend_cast()));
  out.push_back(finish("spells/mend/move.wav", mend_move()));
  out.push_back(finish("spells/mend/hit.wav", mend_hit()));
  out.push_back(finish("spells/shadowbind/cast.wav", shadowbind_cast()));
  out.push_back(finish("spells/shadowbind/move.wav", shadowbind_move()));
  out.push_back(finish("spells/shadowbind/hit.wav", shadowbind_hit()));
  out.push_back(finish("spells/starfall/cast.wav", starfall_cast()));
  out.push_back(finish("spells/starfall/move.wav", starfall_move()));
  out.push_back(finish("spells/starfall/hit.wav", starfall_hit()));
  out.push_back(finish("player/sounds/swing.wav", swing(81, 500.0, 2600.0, 0.28, 0.0)));
  out.push_back(finish("player/sounds/swing2.wav", swing(82, 400.0, 1900.0, 0.26, 310.0)));
  out.push_back(finish("player/sounds/hit.wav", melee_hit(), 0.0005, 0.01));
  out.push_back(finish("player/sounds/critical.wav", melee_critical(), 0.0005));
  out.push_back(finish("player/sounds/dashing.wav", dash()));
  out.push_back(finish("player/sounds/meditating.wav", meditation(), 0.01, 0.05));
  return out;
}

std::vector<Loop> music() {
  std::vector<Loop> out;
  out.push_back(menu_theme());
  out.push_back(game_theme());
  return out;
}

std::vector<File> make_all() {
  std::vector<File> out;
  for (const Clip& c : effects()) out.push_back({c.path, engine::audio::encode_wav(kRate, c.channels, c.samples)});
  int serial = 0x54760001;  // fixed, so the same music gives the same bytes
  for (const Loop& l : music()) {
    out.push_back({l.clip.path, engine::audio::encode_ogg(kRate, l.clip.channels, l.clip.samples, 0.4f, serial++)});
  }
  return out;
}

}  // namespace tools::sounds
