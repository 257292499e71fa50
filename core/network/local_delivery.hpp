#pragma once
// Local delivery: the single-player path of the protocol. While this program has authority and no
// server of its own runs (practice mode, a client before it connects), the events it writes
// travel to itself, once per frame in PostUpdate: each client event T written here arrives as
// FromClient<T> from client 0, and each server event copy that reaches client 0 (a broadcast, or
// one addressed to 0) arrives as a plain T. Like a network hop, the fixed steps of the next frame
// see what the fixed steps of this one wrote.

#include "engine/app/app.hpp"

namespace mechanics_core::network {

struct LocalDeliveryPlugin {
  void build(engine::App& app);
};

}  // namespace mechanics_core::network
