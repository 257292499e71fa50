/*
 * Checks the reading of NPC definition text with one complete record and a table of malformed
 * ones, each with the exact message it must yield. Both tests use error_of to reduce a result to
 * its error text.
 */
#include "core/npc/definition.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>

namespace {

using namespace mechanics_core::npc;

// A loaded record gives an empty text, so a failed comparison prints the reason.
std::string error_of(const engine::asset::LoadResult<NpcDefinition>& result) {
  const auto* error = std::get_if<engine::asset::LoadError>(&result);
  return error ? error->reason : std::string{};
}

TEST(NpcDefinitionFile, ReadsEveryField) {
  // The bare 16 checks that an integer is accepted for a float.
  const auto result = read_npc_definition(R"(NpcDefinition(id: 1, name: "Watchman Tarl", interactive: false,
                                                           size: (22.0, 16)))");
  ASSERT_EQ(error_of(result), "");
  EXPECT_EQ(std::get<NpcDefinition>(result), (NpcDefinition{1, "Watchman Tarl", false, {22.0f, 16.0f}}));
}

struct Rejected {
  const char* what;
  const char* text;
  const char* error;
};

// GoogleTest finds this by argument-dependent lookup and names the case by `what` in its output.
void PrintTo(const Rejected& c, std::ostream* out) { *out << c.what; }

class NpcDefinitionRejected : public testing::TestWithParam<Rejected> {};

TEST_P(NpcDefinitionRejected, SaysWhy) {
  EXPECT_EQ(error_of(read_npc_definition(GetParam().text)), GetParam().error);
}

// Messages start with line and column, counted from 1: in the first case the bracket is the 49th
// character. A missing field is reported at the start of the record.
INSTANTIATE_TEST_SUITE_P(
    Cases, NpcDefinitionRejected,
    testing::Values(
        Rejected{"size as a list", "(id: 0, name: \"Maren\", interactive: true, size: [24.0, 32.0])",
                 "1:49: expected a tuple of 2 elements, found a list"},
        Rejected{"size of three numbers", "(id: 0, name: \"Maren\", interactive: true, size: (1.0, 2.0, 3.0))",
                 "1:49: expected a tuple of 2 elements, found a tuple of 3 elements"},
        Rejected{"interactive as a number", "(id: 0, name: \"Maren\", interactive: 1, size: (1.0, 2.0))",
                 "1:37: expected a boolean, found an integer"},
        Rejected{"name missing", "(id: 0, interactive: true, size: (1.0, 2.0))",
                 "1:1: missing field `name` in NpcDefinition"}));

}  // namespace
