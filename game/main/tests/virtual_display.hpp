#pragma once
// The engine's virtual X display (engine/testing/virtual_display.hpp), for the client's tests.

#include "engine/testing/virtual_display.hpp"

namespace game::testing {
using engine::testing::use_shared_display;
using engine::testing::VirtualDisplay;
}  // namespace game::testing
