#include "core/spell/plugin.hpp"

#include "core/common/character.hpp"
#include "core/common/combat.hpp"
#include "core/network/conditions.hpp"
#include "core/network/registration.hpp"
#include "core/player/events.hpp"
#include "core/spell/components.hpp"
#include "core/spell/events.hpp"
#include "core/spell/loading.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::spell::plugin {

void Plugin::build(engine::App& app) const {
  using network::Delivery;

  register_definition_loading(app, network::has_authority);
  app.init_resource<NextSpellId>();

  network::replicate_group<Spell, SpellDefId, engine::Transform, SpellState, SpellCaster, common::Angle>(app);
  network::replicate<SpellEffects>(app);
  network::replicate<SpellDuration>(app);
  network::replicate<SpellCastTimer>(app);
  network::replicate<SpellRange>(app);
  network::replicate<SpellRadius>(app);

  app.add_event<CastSpellEvent>();

  network::add_server_event<SpellCastingEvent>(app);
  network::add_server_event<SpellMovingEvent>(app);
  network::add_server_event<SpellCollisionEvent>(app);
  network::add_server_event<MeleeCollisionEvent>(app);
  network::add_server_event<common::MeleeSwingEvent>(app);
  network::add_server_event<SpellLearnResponse>(app);

  network::add_client_event<player::SpellSelect>(app, Delivery::Unreliable);
  network::add_client_event<player::SpellSelectByOne>(app, Delivery::Unreliable);
  network::add_client_event<SpellLearnRequest>(app, Delivery::ReliableOrdered);
}

}  // namespace mechanics_core::spell::plugin
