#include "core/network/udp/enet_support.hpp"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <fmt/format.h>

namespace mechanics_core::network::udp {

namespace {

// ENet allocates a small record for every packet and for every command it queues, and frees them
// once sent or acknowledged: a server sends hundreds of messages a second to each client. Those
// records come back to a short free list of the thread instead of going through malloc each time.
// A block's class sits in a header before it (ENet's free does not say the size); larger blocks
// go to malloc directly. Sanitised builds keep malloc, which checks every block.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPooled = false;
#else
inline constexpr bool kPooled = true;
#endif
#else
inline constexpr bool kPooled = true;
#endif

struct alignas(std::max_align_t) BlockHeader {
  uint32_t size_class;
};
inline constexpr uint32_t kUnpooled = UINT32_MAX;
inline constexpr std::size_t kSmallestBlock = 64;
inline constexpr std::size_t kClasses = 3;  // 64, 128 and 256 bytes
inline constexpr std::size_t kKeptPerClass = 256;

// Plain storage, valid for the thread's whole life: blocks freed by ENet while the thread's
// destructors run (or after) still find it. `closed` once the lists were emptied.
struct FreeLists {
  void* blocks[kClasses][kKeptPerClass];
  std::size_t count[kClasses];
  bool closed;
};
thread_local FreeLists free_lists{};

// Gives the kept blocks back to malloc when the thread ends.
struct FreeListsCloser {
  FreeListsCloser() = default;
  FreeListsCloser(const FreeListsCloser&) = delete;
  FreeListsCloser& operator=(const FreeListsCloser&) = delete;
  ~FreeListsCloser() {
    free_lists.closed = true;
    for (std::size_t c = 0; c < kClasses; ++c) {
      for (std::size_t i = 0; i < free_lists.count[c]; ++i) {
        std::free(static_cast<BlockHeader*>(free_lists.blocks[c][i]) - 1);
      }
      free_lists.count[c] = 0;
    }
  }
};
thread_local FreeListsCloser free_lists_closer;

uint32_t class_of(std::size_t size) {
  for (uint32_t c = 0; c < kClasses; ++c) {
    if (size <= (kSmallestBlock << c)) return c;
  }
  return kUnpooled;
}

// Unused in sanitised builds.
[[maybe_unused]] void* pooled_malloc(std::size_t size) {
  const uint32_t size_class = class_of(size);
  if (size_class != kUnpooled && !free_lists.closed) {
    static_cast<void>(&free_lists_closer);  // constructed with the thread's first block
    if (std::size_t& count = free_lists.count[size_class]; count > 0) {
      return free_lists.blocks[size_class][--count];
    }
  }
  const std::size_t bytes = size_class == kUnpooled ? size : kSmallestBlock << size_class;
  void* memory = std::malloc(sizeof(BlockHeader) + bytes);
  if (!memory) return nullptr;
  auto* header = new (memory) BlockHeader{size_class};
  return header + 1;
}

[[maybe_unused]] void pooled_free(void* block) {
  if (!block) return;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  const uint32_t size_class = header->size_class;
  if (size_class != kUnpooled && !free_lists.closed) {
    if (std::size_t& count = free_lists.count[size_class]; count < kKeptPerClass) {
      free_lists.blocks[size_class][count++] = block;
      return;
    }
  }
  std::free(header);
}

}  // namespace

bool ensure_enet() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    if constexpr (kPooled) {
      ENetCallbacks callbacks{};
      callbacks.malloc = &pooled_malloc;
      callbacks.free = &pooled_free;
      ready = enet_initialize_with_callbacks(ENET_VERSION, &callbacks) == 0;
    } else {
      ready = enet_initialize() == 0;
    }
    if (ready) std::atexit(enet_deinitialize);
  });
  return ready;
}

engine::Expected<std::vector<ResolvedAddress>, std::string> resolve(std::string_view host, uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string host_text(host);
  const std::string port_text = std::to_string(port);
  if (int code = getaddrinfo(host_text.c_str(), port_text.c_str(), &hints, &found); code != 0) {
    return std::string(fmt::format("failed to look up address information: {}", gai_strerror(code)));
  }
  std::vector<ResolvedAddress> addresses;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
      addresses.push_back({in->sin_addr.s_addr, port, false});
    } else if (a->ai_family == AF_INET6) {
      addresses.push_back({0, port, true});
    }
  }
  freeaddrinfo(found);
  return addresses;
}

std::string ipv4_text(uint32_t host) {
  in_addr address{};
  address.s_addr = host;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

uint32_t packet_flags(Delivery delivery, bool unsequenced) {
  switch (delivery) {
    case Delivery::ReliableOrdered:
    case Delivery::ReliableUnordered: return ENET_PACKET_FLAG_RELIABLE;
    case Delivery::Unreliable: break;
  }
  uint32_t flags = ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
  if (unsequenced) flags |= ENET_PACKET_FLAG_UNSEQUENCED;
  return flags;
}

}  // namespace mechanics_core::network::udp
