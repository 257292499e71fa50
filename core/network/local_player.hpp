#pragma once
// LocalPlayer: marks the one player entity this client controls. The connection sets it on the
// replicated player whose id is this client's id, practice spawns its player with it, and input,
// the camera, the HUD and the sounds look for exactly one entity carrying it.

#include "engine/reflect/reflect.hpp"

namespace mechanics_core::network {

using LocalPlayer = engine::reflect::Unit<"LocalPlayer">;

}  // namespace mechanics_core::network
