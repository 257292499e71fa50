#pragma once
// Ending the app. A system sends AppExit; the update that sent it runs to its end (post-update and
// last can still react), then the loop stops. The app's result is the first exit request of that
// update that carries an error code, or success when none does.

#include <cstdint>

namespace engine {

struct AppExit {
  uint8_t code = 0;  // 0: success; 1-255: an error

  static constexpr AppExit success() { return {0}; }
  // An error code 1-255 (0 would read as success).
  static constexpr AppExit error(uint8_t code) { return {code}; }
  // A process status kept to its low 8 bits, as the operating system reports it: 256 reads as 0.
  static constexpr AppExit from_status(int status) { return {static_cast<uint8_t>(status & 0xff)}; }

  constexpr bool is_success() const { return code == 0; }
  constexpr bool is_error() const { return code != 0; }
  friend constexpr bool operator==(AppExit, AppExit) = default;
};

// Counts updates; wraps around.
struct FrameCount {
  uint32_t value = 0;
};

}  // namespace engine
