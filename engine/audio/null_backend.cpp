/*
 * Keeps a record of each accepted sound and works out from a clock whether it is still playing.
 * Voices are only appended, never removed, so an id is its index plus one and finding a voice is a
 * plain lookup. The public methods take the mutex and then share active_locked for the
 * ended-or-not test; queries return copies, which later calls don't change.
 */
#include "engine/audio/null_backend.hpp"

#include "engine/time/clock.hpp"

namespace engine::audio {

NullBackend::NullBackend(std::function<Duration()> clock) : clock_(std::move(clock)) {
  if (!clock_) clock_ = Clocks{}.monotonic;
}

// A refused sound leaves no record and uses up no id. The negated comparison also turns away a NaN
// speed.
VoiceId NullBackend::play(const VoiceStart& start) {
  if (start.source.frames() == 0 || !(start.speed > 0.0f)) return 0;
  std::lock_guard lock(mutex_);
  Voice v;
  v.id = voices_.size() + 1;
  v.source = start.source;
  v.looped = start.looped;
  v.speed = start.speed;
  v.paused = start.paused;
  v.gain = start.gain;
  v.gains = {start.gain};
  v.started = clock_();
  voices_.push_back(std::move(v));
  return voices_.back().id;
}

void NullBackend::stop(VoiceId voice) {
  std::lock_guard lock(mutex_);
  if (voice == 0 || voice > voices_.size()) return;
  Voice& v = voices_[voice - 1];
  // A voice that already ran out or was stopped is not listed again, so stops_ holds each id at
  // most once.
  if (!active_locked(v)) return;
  v.stopped = true;
  stops_.push_back(voice);
}

void NullBackend::set_gain(VoiceId voice, StereoGain gain) {
  std::lock_guard lock(mutex_);
  if (voice == 0 || voice > voices_.size()) return;
  Voice& v = voices_[voice - 1];
  // A repeated gain is not recorded, so gains grows only on a change even when it is set every
  // frame.
  if (!active_locked(v) || v.gain == gain) return;
  v.gain = gain;
  v.gains.push_back(gain);
}

void NullBackend::set_paused(VoiceId voice, bool paused) {
  std::lock_guard lock(mutex_);
  if (voice == 0 || voice > voices_.size()) return;
  voices_[voice - 1].paused = paused;
}

bool NullBackend::active(VoiceId voice) const {
  std::lock_guard lock(mutex_);
  return voice != 0 && voice <= voices_.size() && active_locked(voices_[voice - 1]);
}

// The caller must hold the mutex. The clock is called under it too, so a clock that called back
// into this object would deadlock.
bool NullBackend::active_locked(const Voice& v) const {
  if (v.stopped) return false;
  if (v.looped) return true;
  // A 3-second sound at speed 2 ends 1.5 seconds after its start.
  const double length = v.source.duration().as_secs_f64() / static_cast<double>(v.speed);
  return (clock_() - v.started).as_secs_f64() < length;
}

std::vector<NullBackend::Voice> NullBackend::voices() const {
  std::lock_guard lock(mutex_);
  return voices_;
}

std::optional<NullBackend::Voice> NullBackend::voice(VoiceId id) const {
  std::lock_guard lock(mutex_);
  if (id == 0 || id > voices_.size()) return std::nullopt;
  return voices_[id - 1];
}

std::vector<NullBackend::Voice> NullBackend::active_voices() const {
  std::lock_guard lock(mutex_);
  std::vector<Voice> out;
  for (const Voice& v : voices_) {
    if (active_locked(v)) out.push_back(v);
  }
  return out;
}

std::vector<VoiceId> NullBackend::stops() const {
  std::lock_guard lock(mutex_);
  return stops_;
}

}  // namespace engine::audio
