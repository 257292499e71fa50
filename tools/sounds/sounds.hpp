#pragma once
// Every sound and piece of music of the game, synthesised: WAV effects (16-bit, 44.1 kHz, mono)
// and Ogg Vorbis music loops (stereo), every peak at −6 dBFS, no offset, short fades at the ends.
//
// The effects: cast, flight and impact of each spell in "spells/<name>/" (one timbre per spell),
// and in "player/sounds/" the two swings, the hit, the critical hit, the dash and the meditation
// hum. The music: "music/menu_theme.ogg" (calm) and "music/game_theme.ogg" (driving), each a loop
// of whole bars longer than 30 s that joins its end to its start without a click.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tools::sounds {

// Samples before encoding.
struct Clip {
  std::string path;  // below the asset root
  uint16_t channels = 1;
  std::vector<int16_t> samples;  // interleaved, 44.1 kHz
};

struct Loop {
  Clip clip;
  std::size_t bar_frames = 0;  // one bar in sample frames
  std::size_t bars = 0;        // the loop is exactly this many bars
};

// The peak every sound and loop is scaled to: −6 dBFS.
inline constexpr int16_t kPeak = 16384;

std::vector<Clip> effects();
std::vector<Loop> music();

struct File {
  std::string path;
  std::string bytes;
};
// The effects as WAV and the music as Ogg Vorbis, in a fixed order; the same bytes every run.
std::vector<File> make_all();

}  // namespace tools::sounds
