#pragma once
// Item definitions: one record per "item.ron" file below "items/definitions". Id 0 is the coin.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/common/pool.hpp"
#include "core/common/stats.hpp"
#include "core/util/definitions.hpp"
#include "engine/asset/load_context.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::item {

enum class ItemKind : uint8_t {
  Consumable,  // the only kind a player can use
  Equipment,
  Resource,
  Treasure,  // the round's treasure
};

constexpr auto describe(ItemKind) {
  return engine::reflect::enumeration<ItemKind>("ItemKind", {{"Consumable", ItemKind::Consumable},
                                                             {"Equipment", ItemKind::Equipment},
                                                             {"Resource", ItemKind::Resource},
                                                             {"Treasure", ItemKind::Treasure}});
}

namespace item_effect_kind {

using Heal = engine::reflect::Newtype<"Heal", common::PoolKind>;  // restores the named pool by the effect's value
using Buff = engine::reflect::Newtype<"Buff", common::Stat>;
using Constant = engine::reflect::Newtype<"Constant", common::Stat>;
using Antidote = engine::reflect::Unit<"Antidote">;

}  // namespace item_effect_kind

struct ItemEffectKind : engine::reflect::Enum<item_effect_kind::Heal, item_effect_kind::Buff,
                                              item_effect_kind::Constant, item_effect_kind::Antidote> {
  using Enum::Enum;
  static constexpr std::string_view type_name = "ItemEffectKind";
};

struct ItemEffect {
  ItemEffectKind kind{};
  float value = 0.0f;               // for Heal, the amount restored
  std::optional<float> duration{};  // seconds a timed effect lasts; absent for an immediate one

  bool operator==(const ItemEffect&) const = default;

  static constexpr std::string_view type_name = "ItemEffect";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("kind", &ItemEffect::kind), r::field("value", &ItemEffect::value),
                      r::field("duration", &ItemEffect::duration)};
  }
  static constexpr auto timer_lengths() { return std::tuple{&ItemEffect::duration}; }
};

struct ItemDefinition {
  uint32_t id = 0;  // position in ItemDefinitions; 0 is the coin
  std::string name{};
  std::string description{};
  std::string image{};  // picture, relative to the asset root
  ItemKind kind = ItemKind::Consumable;
  float drop_chance = 0.0f;  // percent, per slot of a dying monster
  bool stackable = false;
  uint32_t max_stack = 0;
  uint32_t price = 0;
  std::vector<ItemEffect> effects{};
  std::optional<std::vector<std::pair<common::Stat, float>>> requirements{};
  std::optional<uint32_t> set_id{};
  float radius = 0.0f;  // pickup sensor of the item on the ground

  bool operator==(const ItemDefinition&) const = default;

  static constexpr std::string_view type_name = "ItemDefinition";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("id", &ItemDefinition::id),
                      r::field("name", &ItemDefinition::name),
                      r::field("description", &ItemDefinition::description),
                      r::field("image", &ItemDefinition::image),
                      r::field("kind", &ItemDefinition::kind),
                      r::field("drop_chance", &ItemDefinition::drop_chance),
                      r::field("stackable", &ItemDefinition::stackable),
                      r::field("max_stack", &ItemDefinition::max_stack),
                      r::field("price", &ItemDefinition::price),
                      r::field("effects", &ItemDefinition::effects),
                      r::field("requirements", &ItemDefinition::requirements),
                      r::field("set_id", &ItemDefinition::set_id),
                      r::field("radius", &ItemDefinition::radius)};
  }
};

// Every item definition, sorted by id (filled once when the content is migrated).
struct ItemDefinitions : util::DefinitionList<ItemDefinition> {
  static constexpr std::string_view type_name = "ItemDefinitions";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field<ItemDefinitions, std::vector<ItemDefinition>>("list", &ItemDefinitions::list)};
  }
};

// Reads the text of an "item.ron" file: the record, or why the file holds none.
engine::asset::LoadResult<ItemDefinition> read_item_definition(std::string_view text);

}  // namespace mechanics_core::item
