#include "core/network/udp/server.hpp"

#include <enet/enet.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <deque>
#include <utility>

#include <fmt/format.h>

#include "core/network/udp/enet_support.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::network::udp {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::network::udp"};

// The most bytes of unfinished messages one client may keep the server holding.
inline constexpr std::size_t kWaitingDataPerClient = 256 * 1024;

// The most datagrams ENet reads from the socket in one service call.
inline constexpr enet_uint32 kDatagramsPerPass = 256;

}  // namespace

struct UdpServer::Slot {
  // Free: no connection. UnderWay: ENet's own handshake, not finished (the game has not heard of
  // the peer). AwaitingHello: ENet connected, no HELLO yet. Closing: refused or disconnected,
  // waiting for the goodbye's acknowledgement.
  enum class State : uint8_t { Free, UnderWay, AwaitingHello, Connected, Closing };
  State state = State::Free;
  ENetPeer* peer = nullptr;
  engine::Duration since;  // when the connection appeared (UnderWay, AwaitingHello) or began closing
  uint64_t client_id = 0;
  uint64_t sequence = 0;  // connection order
  UserData user_data{};
  std::deque<engine::Duration> strikes;
};

// The buffers of the messages the server sends. ENet would copy each message into an allocation
// of its own and free it once sent (or acknowledged); the server hands it buffers that come back
// for reuse instead, in size classes of powers of two, as a packet's free callback.
struct UdpServer::Buffers {
  // The head of a buffer; the message's bytes follow it, aligned as malloc aligns.
  struct alignas(std::max_align_t) Block {
    uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
  };
  static constexpr std::size_t kSmallestClass = 6;  // 64 bytes
  static constexpr std::size_t kKeptPerClass = 256;
  std::array<std::vector<Block*>, std::bit_width(kLargestMessage - 1) + 1> free;

  Buffers() {
    for (auto& list : free) list.reserve(kKeptPerClass);
  }
  ~Buffers() {
    for (auto& list : free) {
      for (Block* block : list) std::free(block);
    }
  }

  static std::size_t class_of(std::size_t size) {
    return std::max<std::size_t>(kSmallestClass, static_cast<std::size_t>(std::bit_width(size > 0 ? size - 1 : 0)));
  }

  // A block of at least `size` bytes; nullptr beyond the largest message.
  Block* take(std::size_t size) {
    const std::size_t size_class = class_of(size);
    if (size_class >= free.size()) return nullptr;
    std::vector<Block*>& list = free[size_class];
    if (!list.empty()) {
      Block* block = list.back();
      list.pop_back();
      return block;
    }
    void* memory = std::malloc(sizeof(Block) + (std::size_t{1} << size_class));
    return memory ? new (memory) Block{} : nullptr;
  }

  void give_back(Block* block, std::size_t size_class) {
    std::vector<Block*>& list = free[size_class];
    if (list.size() < kKeptPerClass) {
      list.push_back(block);
    } else {
      std::free(block);
    }
  }

  // The block's own header is not read here: by the time a reliable message is acknowledged it
  // has long left the cache. The packet knows its owner and its length (nothing resizes the
  // server's packets), hence its class.
  static void released(ENetPacket* packet) {
    static_cast<Buffers*>(packet->userData)->give_back(reinterpret_cast<Block*>(packet->data) - 1,
                                                       class_of(packet->dataLength));
  }

  // A packet of `bytes` in a block of these buffers (in one of ENet's own when none is to be had).
  ENetPacket* packet(std::span<const uint8_t> bytes, uint32_t flags) {
    Block* block = take(bytes.size());
    if (!block) return enet_packet_create(bytes.data(), bytes.size(), flags);
    if (!bytes.empty()) std::memcpy(block->data(), bytes.data(), bytes.size());
    ENetPacket* made = enet_packet_create(block->data(), bytes.size(), flags | ENET_PACKET_FLAG_NO_ALLOCATE);
    if (!made) {
      give_back(block, class_of(bytes.size()));
      return nullptr;
    }
    made->userData = this;
    made->freeCallback = &released;
    return made;
  }
};

engine::Expected<std::unique_ptr<UdpServer>, std::string> UdpServer::bind(ServerSettings settings) {
  if (!ensure_enet()) return std::string("the ENet library could not be initialised");
  auto resolved = resolve(settings.bind_address, settings.port);
  if (!resolved) return resolved.error();
  std::string last_error = "could not resolve to any addresses";
  const std::size_t channels = std::max<std::size_t>(settings.channels.enet_channels(), 1);
  const std::size_t peers = std::max<std::size_t>(settings.max_clients + settings.handshake_peers, 1);
  for (const ResolvedAddress& address : *resolved) {
    if (address.ipv6) {
      last_error = std::string(kIpv6Refused);
      continue;
    }
    ENetAddress enet_address{};
    enet_address.host = address.host;
    enet_address.port = address.port;
    errno = 0;
    ENetHost* host = enet_host_create(&enet_address, peers, channels, 0, 0);
    if (host == nullptr) {
      const int error = errno;
      last_error = error != 0 ? fmt::format("{} (os error {})", std::strerror(error), error)
                              : std::string("the UDP socket could not be created");
      continue;
    }
    host->maximumPacketSize = kLargestMessage;
    host->maximumWaitingData = kWaitingDataPerClient;
    return std::unique_ptr<UdpServer>(new UdpServer(std::move(settings), host));
  }
  return last_error;
}

UdpServer::UdpServer(ServerSettings settings, ENetHost* host)
    : settings_(std::move(settings)), buffers_(std::make_unique<Buffers>()), host_(host), slots_(host->peerCount) {
  for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i].peer = &host_->peers[i];
}

UdpServer::~UdpServer() {
  if (host_) enet_host_destroy(host_);
}

UdpServer::Slot* UdpServer::slot_of(ENetPeer* peer) {
  auto index = static_cast<std::size_t>(peer - host_->peers);
  return index < slots_.size() ? &slots_[index] : nullptr;
}

UdpServer::Slot* UdpServer::find(uint64_t client_id) {
  for (Slot& slot : slots_) {
    if (slot.state == Slot::State::Connected && slot.client_id == client_id) return &slot;
  }
  return nullptr;
}

const UdpServer::Slot* UdpServer::find(uint64_t client_id) const { return const_cast<UdpServer*>(this)->find(client_id); }

std::size_t UdpServer::client_count() const {
  return static_cast<std::size_t>(
      std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.state == Slot::State::Connected; }));
}

void UdpServer::poll(engine::Duration now, std::vector<ServerEvent>& out) {
  now_ = now;
  for (ServerEvent& event : pending_) out.push_back(std::move(event));
  pending_.clear();

  // A flood cannot hold the frame: what is left stays queued in ENet (or in the socket) for the
  // next poll.
  //
  // One pass over the socket per poll: servicing the host sends what is due, receives the
  // datagrams waiting and acknowledges them, and the events that pass queued are then drained
  // without another pass (which would only find the socket empty and walk every peer twice more).
  // A service call that returns an event queued earlier, or a connect or time-out reported on the
  // way, may not have finished its pass, and one pass reads at most a batch of datagrams: in those
  // cases the host is serviced again, as often as it takes.
  ENetEvent event;
  bool passed = false;
  enet_uint32 pass_start = 0;
  for (std::size_t handled = 0; handled < settings_.max_events_per_poll; ++handled) {
    int got = 0;
    if (passed) {
      got = enet_host_check_events(host_, &event);
      if (got == 0 && host_->totalReceivedPackets - pass_start >= kDatagramsPerPass) passed = false;
    }
    if (!passed) {
      const bool queued = !enet_list_empty(&host_->dispatchQueue);
      pass_start = host_->totalReceivedPackets;
      got = enet_host_service(host_, &event, 0);
      passed = got > 0 && !queued && event.type == ENET_EVENT_TYPE_RECEIVE;
    }
    if (got <= 0) break;
    Slot* slot = slot_of(event.peer);
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        if (slot) {
          // The HELLO has its own time from here: a handshake that took long on a lossy path
          // (ENet's own retries) does not eat into it.
          ENetPeer* peer = slot->peer;
          *slot = Slot{};
          slot->state = Slot::State::AwaitingHello;
          slot->peer = peer;
          slot->since = now;
        }
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        if (slot && slot->state == Slot::State::Connected) {
          const CloseCode code = close_code_of(event.data);
          logger.debug("Client {} disconnected: {}", slot->client_id, close_text(code));
          out.push_back(ServerEvent{ServerEvent::Kind::Disconnected, slot->client_id, 0, {}, code});
        }
        if (slot) let_go(*slot);
        break;
      case ENET_EVENT_TYPE_RECEIVE: {
        std::span<const uint8_t> bytes(event.packet->data, event.packet->dataLength);
        if (slot && slot->state == Slot::State::AwaitingHello) {
          if (event.channelID == 0) {
            handle_hello(*slot, bytes, out);
          } else {
            refuse(*slot, CloseCode::BadHello);
          }
        } else if (slot && slot->state == Slot::State::Connected) {
          const auto& limits = settings_.channels.client_limits;
          if (event.channelID >= settings_.channels.client.size()) {
            logger.warn("Client {} sent a message on channel {}, which it may not use", slot->client_id,
                        event.channelID);
            report_bad_message(slot->client_id, now);
          } else if (event.channelID < limits.size() && bytes.size() > limits[event.channelID]) {
            logger.warn("Client {} sent {} bytes on channel {}, more than its limit of {}", slot->client_id,
                        bytes.size(), event.channelID, limits[event.channelID]);
            report_bad_message(slot->client_id, now);
          } else {
            out.push_back(ServerEvent{ServerEvent::Kind::Message, slot->client_id, event.channelID,
                                      std::vector<uint8_t>(bytes.begin(), bytes.end()), CloseCode::TimedOut});
          }
        }
        enet_packet_destroy(event.packet);
        break;
      }
      case ENET_EVENT_TYPE_NONE: break;
    }
  }

  sweep(now);
  for (ServerEvent& e : pending_) out.push_back(std::move(e));
  pending_.clear();
}

// Frees a slot at once; ENet forgets the peer without a word to it.
void UdpServer::let_go(Slot& slot) {
  ENetPeer* peer = slot.peer;
  if (slot.state != Slot::State::Free && peer->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_reset(peer);
  slot = Slot{};
  slot.peer = peer;
}

void UdpServer::sweep(engine::Duration now) {
  std::size_t free_peers = 0;
  for (Slot& slot : slots_) {
    const bool enet_free = slot.peer->state == ENET_PEER_STATE_DISCONNECTED;
    switch (slot.state) {
      case Slot::State::Free:
        if (enet_free) {
          ++free_peers;
        } else {
          // A CONNECT that ENet took a peer for; the game hears of it once ENet's handshake is done.
          slot.state = Slot::State::UnderWay;
          slot.since = now;
        }
        break;
      case Slot::State::UnderWay:
        if (enet_free) {
          let_go(slot);  // ENet gave up on it by itself
          ++free_peers;
        } else if (now - slot.since > settings_.handshake_timeout) {
          let_go(slot);
          ++dropped_late_;
          ++free_peers;
        }
        break;
      case Slot::State::AwaitingHello:
        if (now - slot.since > settings_.handshake_timeout) {
          ++dropped_late_;
          refuse(slot, CloseCode::NoHello);
        }
        break;
      case Slot::State::Closing:
        if (enet_free || now - slot.since > settings_.closing_timeout) {
          let_go(slot);
          ++free_peers;
        }
        break;
      case Slot::State::Connected: break;
    }
  }

  // Short of peers: no address keeps more than its share of connections under way or closing.
  if (free_peers * 4 <= slots_.size()) {
    std::vector<Slot*> crowd;
    for (Slot& slot : slots_) {
      if (slot.state != Slot::State::Free && slot.state != Slot::State::Connected) crowd.push_back(&slot);
    }
    // By address, and within one address oldest first.
    std::stable_sort(crowd.begin(), crowd.end(), [](const Slot* a, const Slot* b) {
      if (a->peer->address.host != b->peer->address.host) return a->peer->address.host < b->peer->address.host;
      return a->since < b->since;
    });
    for (std::size_t first = 0; first < crowd.size();) {
      std::size_t last = first;
      while (last < crowd.size() && crowd[last]->peer->address.host == crowd[first]->peer->address.host) ++last;
      const std::size_t held = last - first;
      if (held > settings_.under_way_per_address) {
        for (std::size_t i = first; i < first + (held - settings_.under_way_per_address); ++i) {
          let_go(*crowd[i]);
          ++dropped_crowded_;
        }
      }
      first = last;
    }
  }
  report_dropped(now);
}

// One line now and then, however hard a flood tries.
void UdpServer::report_dropped(engine::Duration now) {
  constexpr engine::Duration kEvery = engine::Duration::from_secs(10);
  if (dropped_late_ + dropped_crowded_ == 0) return;
  if (last_report_ && now - *last_report_ < kEvery) return;
  logger.warn(
      "Dropped {} unfinished connections: {} not done within {} of appearing, {} from an address holding more than "
      "{} while peers ran short",
      dropped_late_ + dropped_crowded_, dropped_late_, engine::debug_string(settings_.handshake_timeout),
      dropped_crowded_, settings_.under_way_per_address);
  dropped_late_ = 0;
  dropped_crowded_ = 0;
  last_report_ = now;
}

void UdpServer::handle_hello(Slot& slot, std::span<const uint8_t> bytes, std::vector<ServerEvent>& out) {
  std::optional<Hello> hello = decode_hello(bytes);
  CloseCode refusal = CloseCode::TimedOut;
  if (!hello) {
    refusal = CloseCode::BadHello;
  } else if (hello->fingerprint != settings_.fingerprint) {
    refusal = CloseCode::WrongProtocol;
  } else if (hello->client_id == 0) {
    refusal = CloseCode::InvalidClientId;
  } else if (find(hello->client_id) != nullptr) {
    refusal = CloseCode::ClientIdInUse;
  } else if (client_count() >= settings_.max_clients) {
    refusal = CloseCode::ServerFull;
  }
  if (refusal != CloseCode::TimedOut) {
    logger.warn("Refusing a connection: {}", close_text(refusal));
    refuse(slot, refusal);
    return;
  }
  slot.state = Slot::State::Connected;
  slot.client_id = hello->client_id;
  slot.user_data = hello->user_data;
  slot.sequence = ++connect_sequence_;
  const uint8_t welcome[] = {kWelcomeTag};
  enet_peer_send(slot.peer, 0, enet_packet_create(welcome, sizeof welcome, ENET_PACKET_FLAG_RELIABLE));
  logger.debug("Client {} connected", slot.client_id);
  out.push_back(ServerEvent{ServerEvent::Kind::Connected, slot.client_id, 0, {}, CloseCode::TimedOut});
}

void UdpServer::refuse(Slot& slot, CloseCode code) {
  enet_peer_disconnect(slot.peer, static_cast<uint32_t>(code));
  slot.state = Slot::State::Closing;
  slot.since = now_;
}

void UdpServer::close(Slot& slot, CloseCode code, std::vector<ServerEvent>* out) {
  const uint64_t id = slot.client_id;
  enet_peer_disconnect(slot.peer, static_cast<uint32_t>(code));
  slot.state = Slot::State::Closing;
  slot.since = now_;
  ServerEvent event{ServerEvent::Kind::Disconnected, id, 0, {}, code};
  if (out) {
    out->push_back(std::move(event));
  } else {
    pending_.push_back(std::move(event));
  }
}

bool UdpServer::send(uint64_t client_id, std::size_t channel, std::span<const uint8_t> bytes) {
  Slot* slot = find(client_id);
  if (!slot || channel >= settings_.channels.server.size()) return false;
  const uint32_t flags = packet_flags(settings_.channels.server[channel], channel == 1);
  ENetPacket* packet = buffers_->packet(bytes, flags);
  if (!packet) return false;
  if (enet_peer_send(slot->peer, static_cast<enet_uint8>(channel), packet) != 0) {
    enet_packet_destroy(packet);
    return false;
  }
  return true;
}

void UdpServer::flush() { enet_host_flush(host_); }

void UdpServer::disconnect(uint64_t client_id) {
  if (Slot* slot = find(client_id)) close(*slot, CloseCode::ClosedByServer, nullptr);
}

void UdpServer::disconnect_all() {
  for (Slot& slot : slots_) {
    if (slot.state == Slot::State::Connected) close(slot, CloseCode::ClosedByServer, nullptr);
  }
  flush();
}

void UdpServer::report_bad_message(uint64_t client_id, engine::Duration now) {
  Slot* slot = find(client_id);
  if (!slot) return;
  while (!slot->strikes.empty() && now - slot->strikes.front() > settings_.strike_window) slot->strikes.pop_front();
  slot->strikes.push_back(now);
  if (slot->strikes.size() > settings_.strike_limit) {
    logger.warn("Disconnecting client {}: {}", client_id, close_text(CloseCode::TooManyBadMessages));
    close(*slot, CloseCode::TooManyBadMessages, nullptr);
  }
}

bool UdpServer::is_connected(uint64_t client_id) const { return find(client_id) != nullptr; }

const UserData* UdpServer::user_data(uint64_t client_id) const {
  const Slot* slot = find(client_id);
  return slot ? &slot->user_data : nullptr;
}

std::vector<uint64_t> UdpServer::clients() const {
  std::vector<const Slot*> connected;
  for (const Slot& slot : slots_) {
    if (slot.state == Slot::State::Connected) connected.push_back(&slot);
  }
  std::sort(connected.begin(), connected.end(), [](const Slot* a, const Slot* b) { return a->sequence < b->sequence; });
  std::vector<uint64_t> ids;
  ids.reserve(connected.size());
  for (const Slot* slot : connected) ids.push_back(slot->client_id);
  return ids;
}

uint16_t UdpServer::port() const { return host_->address.port; }
std::size_t UdpServer::peer_count() const { return slots_.size(); }
std::size_t UdpServer::peers_under_way() const {
  return static_cast<std::size_t>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) {
    return s.state != Slot::State::Free && s.state != Slot::State::Connected;
  }));
}
uint64_t UdpServer::bytes_sent() const { return host_->totalSentData; }
uint64_t UdpServer::bytes_received() const { return host_->totalReceivedData; }
uint64_t UdpServer::datagrams_sent() const { return host_->totalSentPackets; }

}  // namespace mechanics_core::network::udp
