#pragma once
// What the Tiled readers return: the value, or an error whose text names the file and what is
// wrong with it ("maps/bo_grass.tmx: layer \"Ground\": tile data holds 12 tiles, expected 15").

#include "engine/base/expected.hpp"

namespace engine::tiled {

using Error = engine::Error;

template <class T>
using Result = engine::Expected<T, Error>;

}  // namespace engine::tiled
