#pragma once
// The asset of load_folder(dir): handles to every file below the folder that has a loader, in
// path order. It is loaded with its dependencies once all those files are, and failed as soon as
// one of them fails.

#include <vector>

#include "engine/asset/handle.hpp"

namespace engine::asset {

struct LoadedFolder {
  std::vector<UntypedHandle> handles;
};

}  // namespace engine::asset
