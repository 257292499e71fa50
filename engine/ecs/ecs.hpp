#pragma once
// Everything game code needs to write components, systems, conditions and observers.

#include "engine/ecs/bundle.hpp"
#include "engine/ecs/change.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/condition.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/events.hpp"
#include "engine/base/expected.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/local.hpp"
#include "engine/ecs/observer.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ecs/resource.hpp"
#include "engine/ecs/schedule.hpp"
#include "engine/ecs/state.hpp"
#include "engine/ecs/system.hpp"
#include "engine/ecs/world.hpp"
