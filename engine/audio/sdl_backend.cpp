/*
 * Plays sounds on SDL_mixer channels and tracks which voice sits on which channel. A start picks a
 * free channel, takes the converted samples from a cache, registers the gain effect and then
 * plays; later calls find the channel through where_ and check that it still carries the same
 * voice id. The audio thread meets the callers through a Channel's atomics: apply_gain reads the
 * gains, finished clears the voice. The mutex orders the callers among themselves, and the
 * callbacks do not take it. g_open holds the one backend that may be open, because the
 * end-of-channel callback is handed only a channel number.
 */
#include "engine/audio/sdl_backend.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace engine::audio {
namespace {

constexpr int kFirstChannels = 32;
constexpr int kMaxChannels = 256;

using Pcm = std::shared_ptr<const std::vector<float>>;  // interleaved stereo at the output rate

// What one mixer channel plays. The audio thread reads the gains and the voice; the rest belongs
// to the thread that starts and stops sounds.
struct Channel {
  // 0 means no voice. play() sets the id before the channel starts and finished() clears it, so a
  // channel with another id than the one asked for has moved on.
  std::atomic<VoiceId> voice{0};
  std::atomic<float> left{1.0f};
  std::atomic<float> right{1.0f};
  std::atomic<bool> fresh{true};  // the next buffer starts at the gains instead of gliding to them
  // The gains reached at the end of the last buffer, from which the next one glides.
  float applied_left = 1.0f;      // audio thread only
  float applied_right = 1.0f;
  Pcm pcm;  // kept while the channel may still read it
  Mix_Chunk chunk{};
};

class SdlMixerBackend;
std::atomic<SdlMixerBackend*> g_open{nullptr};

class SdlMixerBackend final : public AudioBackend {
 public:
  SdlMixerBackend() = default;
  // The callback is removed before the halt, so finished() no longer runs, and the device is
  // closed before channels_ is destroyed, because the audio thread reads it. The exchange gives up
  // g_open only if this backend holds it; one that lost the claim leaves the other's in place.
  ~SdlMixerBackend() override {
    if (opened_) {
      Mix_ChannelFinished(nullptr);
      Mix_HaltChannel(-1);
      Mix_CloseAudio();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SdlMixerBackend* self = this;
    g_open.compare_exchange_strong(self, nullptr);
  }

  Expected<void, std::string> open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fmt::format("SDL audio: {}", SDL_GetError());
    // Mixed in floats: sounds add up beyond full scale, and the limit on the whole mix bends the
    // sum back (16-bit mixing would clip it).
    if (Mix_OpenAudioDevice(kOutputRate, AUDIO_F32SYS, 2, 1024, nullptr, 0) != 0) {
      std::string error = fmt::format("audio device: {}", Mix_GetError());
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return error;
    }
    // From here on the destructor closes the device. The failures above leave this false and undo
    // their own steps.
    opened_ = true;
    allocated_ = Mix_AllocateChannels(kFirstChannels);
    Mix_ChannelFinished(&SdlMixerBackend::finished);
    Mix_RegisterEffect(MIX_CHANNEL_POST, &SdlMixerBackend::limit_mix, nullptr, nullptr);
    return {};
  }

  VoiceId play(const VoiceStart& start) override {
    // Written as !(speed > 0) so that NaN is refused too. A speed of 0 would give converted() a
    // step of 0 to divide by.
    if (start.source.frames() == 0 || start.source.sample_rate == 0 || !(start.speed > 0.0f) ||
        !std::isfinite(start.speed)) {
      return 0;
    }
    std::lock_guard lock(mutex_);
    const int ch = free_channel();
    if (ch < 0) return 0;
    Channel& c = channels_[static_cast<std::size_t>(ch)];
    c.pcm = converted(start.source, start.speed);
    // A very short source can convert to nothing: 1 frame at 44100 Hz and speed 2 gives floor(1 /
    // 2) = 0 frames. The channel's voice is still 0, so it stays free.
    if (c.pcm->empty()) return 0;
    c.chunk = Mix_Chunk{};
    // 0 tells the mixer that it does not own the buffer; c.pcm does, and must stay while the
    // channel plays.
    c.chunk.allocated = 0;
    c.chunk.abuf = const_cast<Uint8*>(reinterpret_cast<const Uint8*>(c.pcm->data()));
    c.chunk.alen = static_cast<Uint32>(c.pcm->size() * sizeof(float));
    // Full volume here and on the channel leaves the loudness to the effect, whose gains may
    // exceed 1.
    c.chunk.volume = MIX_MAX_VOLUME;
    c.left = start.gain.left;
    c.right = start.gain.right;
    c.fresh = true;
    const VoiceId id = ++last_voice_;
    // Set before the start: a very short sound could otherwise end first, and writing the id after
    // that would leave the channel marked as taken.
    c.voice = id;
    Mix_Volume(ch, MIX_MAX_VOLUME);
    // The effect is in place before the first buffer is mixed.
    Mix_RegisterEffect(ch, &SdlMixerBackend::apply_gain, nullptr, &c);
    if (Mix_PlayChannel(ch, &c.chunk, start.looped ? -1 : 0) != ch) {
      c.voice = 0;
      Mix_UnregisterAllEffects(ch);
      return 0;
    }
    if (start.paused) Mix_Pause(ch);
    where_[id] = ch;
    return id;
  }

  void stop(VoiceId voice) override {
    std::lock_guard lock(mutex_);
    const int ch = channel_of(voice);
    if (ch >= 0) Mix_HaltChannel(ch);  // its end is noted by finished()
    where_.erase(voice);
  }

  void set_gain(VoiceId voice, StereoGain gain) override {
    std::lock_guard lock(mutex_);
    const int ch = channel_of(voice);
    if (ch < 0) return;
    channels_[static_cast<std::size_t>(ch)].left = gain.left;
    channels_[static_cast<std::size_t>(ch)].right = gain.right;
  }

  void set_paused(VoiceId voice, bool paused) override {
    std::lock_guard lock(mutex_);
    const int ch = channel_of(voice);
    if (ch < 0) return;
    if (paused) {
      Mix_Pause(ch);
    } else {
      Mix_Resume(ch);
    }
  }

  bool active(VoiceId voice) const override {
    std::lock_guard lock(mutex_);
    return channel_of(voice) >= 0;
  }

 private:
  // The channel playing the voice now, or −1.
  int channel_of(VoiceId voice) const {
    auto it = where_.find(voice);
    if (it == where_.end()) return -1;
    return channels_[static_cast<std::size_t>(it->second)].voice.load() == voice ? it->second : -1;
  }

  // Takes the lowest free channel. When none is free the count doubles, 32 to 64, 128 and 256, and
  // the search runs again; at 256 the answer is −1 and the sound does not start.
  int free_channel() {
    for (;;) {
      for (int ch = 0; ch < allocated_; ++ch) {
        Channel& c = channels_[static_cast<std::size_t>(ch)];
        if (c.voice.load() == 0 && Mix_Playing(ch) == 0) {
          if (c.pcm) forget_voices_of(ch);
          return ch;
        }
      }
      if (allocated_ >= kMaxChannels) return -1;
      allocated_ = Mix_AllocateChannels(std::min(allocated_ * 2, kMaxChannels));
    }
  }

  void forget_voices_of(int ch) {
    std::erase_if(where_, [ch](const auto& entry) { return entry.second == ch; });
  }

  // The source at the output's rate and layout and at the given speed, made once per source and
  // speed while the source lives.
  Pcm converted(const AudioSource& source, float speed) {
    // The key holds a bare address, so entries of dead sources go first: a match is then one with
    // a living source.
    std::erase_if(cache_, [](const auto& entry) { return entry.second.source.expired(); });
    const auto key = std::make_pair(static_cast<const void*>(source.samples.get()), speed);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second.pcm;
    // Source frames per output frame. At 22050 Hz and speed 1 it is 0.5, so 100 frames become 200,
    // and output frame 3 reads at 1.5, halfway between frames 1 and 2.
    const double step = static_cast<double>(source.sample_rate) * speed / kOutputRate;
    const std::vector<int16_t>& in = *source.samples;
    const std::size_t frames = source.frames();
    const std::size_t channels = source.channels;
    const auto out_frames = static_cast<std::size_t>(std::floor(static_cast<double>(frames) / step));
    auto out = std::make_shared<std::vector<float>>(out_frames * 2);
    for (std::size_t i = 0; i < out_frames; ++i) {
      const double at = static_cast<double>(i) * step;
      const auto a = std::min(static_cast<std::size_t>(at), frames - 1);
      // At the end both neighbours are the last frame, which holds its value: in the same example
      // output frame 199 reads at 99.5 and takes frame 99 twice.
      const std::size_t b = std::min(a + 1, frames - 1);
      const double t = at - static_cast<double>(a);
      for (std::size_t side = 0; side < 2; ++side) {
        const std::size_t from = channels == 2 ? side : 0;
        const double v = in[a * channels + from] * (1.0 - t) + in[b * channels + from] * t;
        (*out)[i * 2 + side] = static_cast<float>(v / 32768.0);
      }
    }
    Pcm pcm = std::move(out);
    cache_[key] = Entry{source.samples, pcm};
    return pcm;
  }

  // Runs on the audio thread, or inside Mix_HaltChannel while stop() holds the mutex, so locking
  // it here would deadlock. It leaves where_ and pcm to the calling threads.
  static void SDLCALL finished(int ch) {
    SdlMixerBackend* self = g_open.load();
    if (!self || ch < 0 || ch >= kMaxChannels) return;
    self->channels_[static_cast<std::size_t>(ch)].voice = 0;
  }

  static void SDLCALL apply_gain(int, void* stream, int len, void* udata) {
    auto* c = static_cast<Channel*>(udata);
    const float left = c->left.load(std::memory_order_relaxed);
    const float right = c->right.load(std::memory_order_relaxed);
    if (c->fresh.exchange(false)) {
      c->applied_left = left;
      c->applied_right = right;
    }
    auto* samples = static_cast<float*>(stream);
    const int frames = len / static_cast<int>(2 * sizeof(float));
    const float from_left = c->applied_left, from_right = c->applied_right;
    for (int i = 0; i < frames; ++i) {
      // 0 at the first frame and 1 at the last, so a change from 0.2 to 1.0 begins at 0.2 and ends
      // at exactly 1.0. A single frame goes straight to the new gain and avoids dividing by 0.
      const float t = frames > 1 ? static_cast<float>(i) / static_cast<float>(frames - 1) : 1.0f;
      samples[2 * i] *= from_left + (left - from_left) * t;
      samples[2 * i + 1] *= from_right + (right - from_right) * t;
    }
    c->applied_left = left;
    c->applied_right = right;
  }

  // The whole mix, after every sound was added: bent below full scale.
  static void SDLCALL limit_mix(int, void* stream, int len, void*) {
    auto* samples = static_cast<float*>(stream);
    const int n = len / static_cast<int>(sizeof(float));
    for (int i = 0; i < n; ++i) samples[i] = soft_limit(samples[i]);
  }

  struct Entry {
    // Weak, so that the cache does not keep a freed source's samples alive.
    std::weak_ptr<const std::vector<int16_t>> source;
    Pcm pcm;
  };

  mutable std::mutex mutex_;
  std::array<Channel, kMaxChannels> channels_;
  bool opened_ = false;
  int allocated_ = 0;
  VoiceId last_voice_ = 0;
  std::unordered_map<VoiceId, int> where_;
  std::map<std::pair<const void*, float>, Entry> cache_;
};

}  // namespace

Expected<std::shared_ptr<AudioBackend>, std::string> open_sdl_output() {
  auto backend = std::make_shared<SdlMixerBackend>();
  SdlMixerBackend* none = nullptr;
  // Claimed before the device opens, so that a second output is refused without touching SDL and
  // finished() finds its backend from the first sound on.
  if (!g_open.compare_exchange_strong(none, backend.get())) return std::string("an audio output is already open");
  if (auto opened = backend->open(); !opened) return opened.error();  // the claim goes with the backend
  return std::shared_ptr<AudioBackend>(std::move(backend));
}

}  // namespace engine::audio
