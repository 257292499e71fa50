#pragma once
// The retained overlays of a match: their marker components (the status line, name tags,
// floating texts, announcement containers, the respawn countdown, the stamina warning) and the
// two clocks that mirror the server's timers. The overlays are engine/ui entities: screen nodes
// and world-space texts painted over the world and under the GUI's windows. Their systems are in
// status.hpp (status line, announcements, respawn countdown), names.hpp (name tags and health
// bars) and damage.hpp (damage numbers and the stamina warning); ScreenPlugin (plugin.hpp)
// schedules them.

#include <array>
#include <cstdint>
#include <optional>

#include "core/state/game_state.hpp"
#include "engine/time/timer.hpp"

namespace game::ui::screen {

struct UiRoundTime {
  float time_remaining = 0.0f;
  float total_time = 0.0f;
  std::optional<mechanics_core::state::TimerPhase> phase;
};

struct UiRespawnTime {
  float remaining = 0.0f;
  bool active = false;
};

// The root node of the status line.
struct Hud {};

enum class NameTagKind : uint8_t { PlayerTag, MonsterTag, NpcTag };
struct NameTag {
  NameTagKind kind = NameTagKind::PlayerTag;
};

struct FloatingStyle {
  enum class Kind : uint8_t { Rise, FadeInOut, FollowPlayer };
  Kind kind = Kind::Rise;
  float fade_in = 0.0f;   // FadeInOut only
  float fade_out = 0.0f;  // FadeInOut only
};

struct FloatingText {
  engine::Timer timer;
  std::array<float, 3> origin{};
  std::array<float, 3> travel{};
  FloatingStyle style;
};

enum class AnnouncementType : uint8_t { Announcement, RespawnCountdown };
struct AnnouncementContainer {
  AnnouncementType announcement_type = AnnouncementType::Announcement;
};

struct RespawnTimerMarker {};

// The "no stamina" warning beside the local player (at most one).
struct StaminaFeedbackMarker {};

}  // namespace game::ui::screen
