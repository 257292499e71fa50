#pragma once
// Resource: the base address of the HTTP backend (matchmaking), from the server's start request.

#include <string>

namespace mechanics_core::network {

struct ApiEndpoint {
  std::string address;
};

}  // namespace mechanics_core::network
