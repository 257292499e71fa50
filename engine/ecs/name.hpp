#pragma once
// Name: a text that tells an entity apart in logs, tools and searches ("ground layer"). It means
// nothing to the engine itself.

#include <string>

namespace engine {

struct Name {
  std::string value;
  bool operator==(const Name&) const = default;
};

}  // namespace engine
