/*
 * Turns the local player's Spellbook into the SpellBar that the HUD draws. update_spell_bar
 * rebuilds the slots from the book, the definitions and the cached icons, while
 * update_spell_cooldowns only refreshes the cooldown values of slots already there, matched by
 * spell id. Both read the timers through cooldown_of, and both leave the bar as it was when no
 * book is found. setup_spell_images has to have cached the icons first, as a spell without one
 * gets no slot.
 */
#include "game/ui/hud/center/spell_bar.hpp"

#include <algorithm>

#include "engine/render/image.hpp"

namespace game::ui::hud::center {

using mechanics_core::common::Spellbook;

Cooldown cooldown_of(const mechanics_core::common::Spell& spell) {
  const float duration = spell.cd.duration().as_secs_f32();
  if (spell.cd.finished()) return {false, 0.0f, duration};
  const float elapsed = spell.cd.elapsed_secs();
  // A timer with nothing elapsed counts as ready although it is not finished. 2 s into a timer of
  // 7 s gives cooling, 5 s left and a duration of 7; max keeps the time left from going below
  // zero.
  if (elapsed > 0.0f) return {true, std::max(duration - elapsed, 0.0f), duration};
  return {false, 0.0f, duration};
}

void update_spell_bar(engine::ResMut<SpellBar> bar_ref,
                      engine::Query<const Spellbook&, engine::With<mechanics_core::network::LocalPlayer>> books,
                      engine::Res<mechanics_core::spell::SpellDefinitions> definitions, engine::Res<SpellImageCache> cache) {
  auto book = books.single();
  if (!book) return;
  const Spellbook& spellbook = *book;
  SpellBar& bar = bar_ref.get_mut();
  bar.selected = spellbook.selected;
  bar.slots.clear();
  for (const auto& spell : spellbook.list) {
    const auto* definition = definitions->find(spell.id);
    if (!definition) continue;
    auto icon = cache->get(spell.id);
    if (!icon) continue;
    const Cooldown cooldown = cooldown_of(spell);
    bar.slots.push_back(SpellSlot{*icon, *definition, cooldown.remaining, cooldown.cooling, cooldown.duration});
  }
}

void update_spell_cooldowns(engine::ResMut<SpellBar> bar_ref,
                            engine::Query<const Spellbook&, engine::With<mechanics_core::network::LocalPlayer>> books) {
  auto book = books.single();
  if (!book) return;
  const Spellbook& spellbook = *book;
  for (SpellSlot& slot : bar_ref.get_mut().slots) {
    auto entry = std::find_if(spellbook.list.begin(), spellbook.list.end(),
                              [&](const auto& spell) { return spell.id == slot.definition.id; });
    const Cooldown cooldown = entry == spellbook.list.end() ? Cooldown{} : cooldown_of(*entry);
    slot.is_on_cooldown = cooldown.cooling;
    slot.cooldown_remaining = cooldown.remaining;
    // A spell no longer in the book has no timer to read, so its slot keeps the last known
    // duration.
    if (entry != spellbook.list.end()) slot.cooldown_duration = cooldown.duration;
  }
}

void setup_spell_images(engine::ResMut<engine::gui::GuiTextures> textures, engine::Res<engine::asset::AssetServer> server,
                        engine::Res<mechanics_core::spell::SpellDefinitions> definitions,
                        engine::ResMut<SpellImageCache> cache_ref) {
  SpellImageCache& cache = cache_ref.get_mut();
  // Clearing first drops the icons of spells that are no longer defined.
  cache.textures.clear();
  for (const auto& definition : definitions->list) {
    auto image = server->load<engine::render::Image>("spells/" + definition.sprite + "/icon.png");
    cache.textures[definition.id] = textures->add_image(image);
  }
}

}  // namespace game::ui::hud::center
