#include "core/team/plugin.hpp"

#include <optional>
#include <utility>

#include "core/network/registration.hpp"

namespace mechanics_core::team {

namespace {

// The report about the player whose `Player` value is `client_id` (the first one the walk met);
// none without a player entity.
std::optional<TeamStatusEvent> status_of(uint64_t client_id, const TeamStatusScratch& scratch) {
  for (const auto& [id, item] : scratch.players) {
    if (id != client_id) continue;
    const auto& [player, name, email, level, health, mana, stamina] = item;
    return TeamStatusEvent{player.value,
                           std::string(steam_id_of(email.value)),
                           name.value,
                           level.value,
                           {health.current, health.max},
                           {mana.current, mana.max},
                           {stamina.current, stamina.max}};
  }
  return std::nullopt;
}

}  // namespace

void handle_team_updates(engine::Local<TeamStatusScratch> scratch, std::optional<engine::Res<Teams>> teams,
                         TeamStatusPlayers players, network::ServerEventWriter<TeamStatusEvent> status) {
  if (!teams) return;  // a missing Teams counts as no teams: nobody to report to
  for (auto item : players) scratch->players.emplace_back(std::get<0>(item).value, item);
  for (const Team& team : teams->get().teams) {
    for (const TeamMember& subject : team.members) {
      if (!subject.connected()) continue;
      std::optional<TeamStatusEvent> report = status_of(subject.client_id, *scratch);
      if (!report) continue;  // connected, but not spawned (yet or any more)
      // Every connected member reads it; the last one gets the report itself instead of a copy.
      const TeamMember* last = nullptr;
      for (const TeamMember& reader : team.members) {
        if (!reader.connected()) continue;
        if (last) status.send_to(last->client_id, *report);
        last = &reader;
      }
      if (last) status.send_to(last->client_id, std::move(*report));
    }
  }
  scratch->players.clear();  // holds references into this step's storages
}

void send_message(uint64_t sender, std::string sender_name, std::string text, chat::ChatChannel channel,
                  engine::u128 timestamp, const Teams& teams, network::ServerEventWriter<chat::ChatMessageReceive>& chat) {
  const Team* team = teams.team_of(sender);
  if (team == nullptr) {
    chat.send_to(sender, {"System", "You are not in a team.", timestamp, channel});
    return;
  }
  const chat::ChatMessageReceive message{std::move(sender_name), std::move(text), timestamp, channel};
  for (const TeamMember& member : team->members) {
    if (member.connected()) chat.send_to(member.client_id, message);
  }
}

namespace plugin {

void Plugin::build(engine::App& app) const {
  app.init_resource<Teams>();
  network::add_server_event<TeamStatusEvent>(app);
  network::add_server_event<TeamRemovePlayer>(app);
  app.add_systems(engine::FixedUpdate, handle_team_updates);
}

}  // namespace plugin

}  // namespace mechanics_core::team
