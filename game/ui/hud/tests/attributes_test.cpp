// The attributes panel, driven through the GUI: a plus button per attribute only while points are
// unspent, each asking for its own attribute, and the server's answers applied to the player.

#include "game/ui/hud/attributes/attributes.hpp"

#include <gtest/gtest.h>

#include "game/ui/hud/tests/hud_driver.hpp"

namespace game::ui::hud::attributes {
namespace {

using mechanics_core::common::Attributes;
using mechanics_core::common::AttributeType;
using mechanics_core::player::AttributePoints;
using mechanics_core::player::AttributeUpgradeRequest;
using mechanics_core::player::AttributeUpgradeResponse;

class AttributesDriver : public testing::HudDriver {
 public:
  explicit AttributesDriver(uint32_t points) {
    me = local_player();
    Attributes a;
    a.strength = 3;
    a.agility = 12;
    world().insert(me, a, AttributePoints{points});
    enter_match();
    run(2);
  }
  std::vector<AttributeUpgradeRequest> sent() {
    std::vector<AttributeUpgradeRequest> out;
    auto& events = *world().resource_ptr<engine::Events<AttributeUpgradeRequest>>();
    for (uint64_t id = events.first_id(); id < events.end_id(); ++id) out.push_back(events.at(id));
    return out;
  }
  void answer(AttributeUpgradeResponse r) {
    world().resource_ptr<engine::Events<AttributeUpgradeResponse>>()->send(std::move(r));
    run();
  }
  engine::Entity me;
};

TEST(Attributes, EachPlusAsksForItsOwnAttribute) {
  // Agility and precision swap places between the fields and the request's kinds: each row must
  // still name its own.
  const std::pair<const char*, AttributeType> rows[] = {
      {"attr-strength-plus", AttributeType::Strength},         {"attr-toughness-plus", AttributeType::Toughness},
      {"attr-agility-plus", AttributeType::Agility},           {"attr-precision-plus", AttributeType::Precision},
      {"attr-focus-plus", AttributeType::Focus},               {"attr-mental-plus", AttributeType::Mental},
      {"attr-intelligence-plus", AttributeType::Intelligence}, {"attr-constitution-plus", AttributeType::Constitution},
  };
  for (auto [button, type] : rows) {
    SCOPED_TRACE(button);
    AttributesDriver d(1);
    ASSERT_TRUE(d.click(button));
    EXPECT_EQ(d.sent(), std::vector<AttributeUpgradeRequest>{AttributeUpgradeRequest{type}});
  }
}

TEST(Attributes, NoPlusWithoutPoints) {
  AttributesDriver d(0);
  EXPECT_TRUE(d.item("attributes-panel"));
  EXPECT_TRUE(d.item("attribute-orb"));
  EXPECT_FALSE(d.item("attr-strength-plus"));
}

TEST(Attributes, AnswersFromTheServer) {
  AttributesDriver d(2);
  Attributes raised = *d.world().get<Attributes>(d.me);
  raised.agility = 13;
  d.answer(AttributeUpgradeResponse{true, "Agility raised", raised, 1});
  EXPECT_EQ(*d.world().get<Attributes>(d.me), raised);
  EXPECT_EQ(d.world().get<AttributePoints>(d.me)->value, 1u);
  EXPECT_EQ(d.world().resource<AttributeUpgradeUI>().attributes, raised);

  // A refusal puts back the points the server counts and leaves the attributes alone.
  Attributes other = raised;
  other.strength = 99;
  d.answer(AttributeUpgradeResponse{false, "No points", other, 0});
  EXPECT_EQ(*d.world().get<Attributes>(d.me), raised);
  EXPECT_EQ(d.world().get<AttributePoints>(d.me)->value, 0u);
  d.run();
  EXPECT_FALSE(d.item("attr-strength-plus"));
}

}  // namespace
}  // namespace game::ui::hud::attributes
