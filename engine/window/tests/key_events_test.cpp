// A key that goes down and comes up between two frames stays down for one frame: its release, and
// what follows of that key, move to the next frame's events.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/window/window.hpp"

namespace engine::window {
namespace {

SDL_Event key(Uint32 type, SDL_Scancode code) {
  SDL_Event event{};
  event.type = type;
  event.key.keysym.scancode = code;
  return event;
}

SDL_Event text(char c) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  event.text.text[0] = c;
  return event;
}

// "+A" a press of A, "-A" its release, "'a" typed text.
std::string describe(const std::vector<SDL_Event>& events) {
  std::string out;
  for (const SDL_Event& e : events) {
    if (!out.empty()) out += ' ';
    if (e.type == SDL_TEXTINPUT) {
      out += std::string("'") + e.text.text[0];
    } else {
      out += (e.type == SDL_KEYDOWN ? "+" : "-");
      out += SDL_GetScancodeName(e.key.keysym.scancode);
    }
  }
  return out;
}

TEST(DeferQuickKeyReleases, ReleasesOfKeysPressedInTheSameFrameWait) {
  const SDL_Scancode A = SDL_SCANCODE_A, B = SDL_SCANCODE_B;
  struct Case {
    std::string name;
    std::vector<SDL_Event> frame;
    std::string kept, next;
  };
  const std::vector<Case> cases = {
      {"a tap", {key(SDL_KEYDOWN, A), text('a'), key(SDL_KEYUP, A)}, "+A 'a", "-A"},
      {"a release of a key held since an earlier frame", {key(SDL_KEYUP, A)}, "-A", ""},
      {"a press alone", {key(SDL_KEYDOWN, A)}, "+A", ""},
      {"two taps of one key: all after the first release waits",
       {key(SDL_KEYDOWN, A), key(SDL_KEYUP, A), key(SDL_KEYDOWN, A), key(SDL_KEYUP, A)},
       "+A",
       "-A +A -A"},
      {"other keys are not held back",
       {key(SDL_KEYDOWN, A), key(SDL_KEYUP, A), key(SDL_KEYDOWN, B)},
       "+A +B",
       "-A"},
      {"a key held with auto-repeat, then let go", {key(SDL_KEYDOWN, A), key(SDL_KEYDOWN, A), key(SDL_KEYUP, A)}, "+A +A", "-A"},
  };
  for (const Case& c : cases) {
    std::vector<SDL_Event> frame = c.frame;
    std::vector<SDL_Event> next;
    defer_quick_key_releases(frame, next);
    EXPECT_EQ(describe(frame), c.kept) << c.name;
    EXPECT_EQ(describe(next), c.next) << c.name;
  }

  // Over frames: a double tap between two frames is seen down, up, down, up in four frames.
  std::vector<SDL_Event> held;
  std::vector<std::string> frames;
  std::vector<SDL_Event> arriving = {key(SDL_KEYDOWN, A), key(SDL_KEYUP, A), key(SDL_KEYDOWN, A), key(SDL_KEYUP, A)};
  for (int i = 0; i < 4; ++i) {
    std::vector<SDL_Event> frame = std::exchange(held, {});
    frame.insert(frame.end(), arriving.begin(), arriving.end());
    arriving.clear();
    defer_quick_key_releases(frame, held);
    frames.push_back(describe(frame));
  }
  EXPECT_EQ(frames, (std::vector<std::string>{"+A", "-A +A", "-A", ""}));
}

}  // namespace
}  // namespace engine::window
