#include "engine/ecs/ecs.hpp"
