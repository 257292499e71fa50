#pragma once
// Level-ups and attribute upgrades. Experience turns into levels (300 × level each, 1000 from
// level 0), each worth a skill point and three attribute points; a client spends an attribute
// point with AttributeUpgradeRequest and is answered alone with AttributeUpgradeResponse.

#include <cstdint>

#include "core/buff/components.hpp"
#include "core/common/attributes.hpp"
#include "core/common/character.hpp"
#include "core/common/pool.hpp"
#include "core/common/stats.hpp"
#include "core/map/membership.hpp"
#include "core/network/events.hpp"
#include "core/network/sending.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "core/spell/components.hpp"
#include "engine/ecs/ecs.hpp"

namespace mechanics_core::player {

// The experience that takes a player from `level` to the next.
constexpr uint32_t xp_threshold(uint32_t level) {
  if (level == 0) return 1000;
  const uint64_t threshold = uint64_t{300} * level;
  return threshold > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(threshold);
}

// The ten stats a player's attributes give, by the formulas of a new stored player.
common::Stats stats_from_attributes(const common::Attributes& attributes);

// The pools a player's attributes give (max and regen; current = max), likewise.
struct DerivedPools {
  common::Pool health;
  common::Pool mana;
  common::Pool stamina;
};
DerivedPools pools_from_attributes(const common::Attributes& attributes);

// Stats after an attribute change from `before` to `after`: the new base from `after`, plus what
// active effects had changed on top of the old base (`current` − base of `before`, per stat,
// saturating at the u32 bounds). Without effects, the new base alone.
common::Stats restat(const common::Stats& current, const common::Attributes& before,
                     const common::Attributes& after, bool effects_active);

void handle_level_ups(engine::Query<const Player&, PlayerXP&, common::Level&, SkillPoints&, AttributePoints&,
                                    const map::MapMarker*>
                          players,
                      network::ServerEventWriter<LevelUp> clients, engine::Res<map::MapMarkerDB> markers);

// Works for dead players too, and in every phase. Stats are rebuilt from the attributes; what
// buffs and spell effects in force had changed is kept on top, so that their end returns the
// stats to the new base exactly.
void handle_attribute_upgrade_requests(
    engine::EventReader<network::FromClient<AttributeUpgradeRequest>> requests,
    engine::Query<const Player&, common::Attributes&, AttributePoints&, common::Stats&, common::Health&, common::Mana&,
                  common::Stamina&, const buff::ActiveBuffs*, const spell::TimedEffects*>
        players,
    network::ServerEventWriter<AttributeUpgradeResponse> clients);

}  // namespace mechanics_core::player
