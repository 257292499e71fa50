// The matchmaking backend's records: what the client accepts in a reply and what it refuses
// whole, and the join request it writes.

#include "models/matchmaking.hpp"

#include <gtest/gtest.h>

#include "engine/json/writer.hpp"

namespace shared::models::matchmaking {
namespace {

// A complete, acceptable reply. The refusal test sends this same body with status 404 and 302, so
// there the status alone can be the cause. The two raw literals join into one string.
constexpr const char* kMatch =
    R"({"id":"m-17","state":"inprogress","server":"ewr-3","ip":"203.0.113.7","port":5000,)"
    R"("team_a":[{"steam_id":"76561198000000001","alias":"Ana"}],"team_b":[],"created_at":1700000000})";

// Checks one full reply field by field, then a table of other spellings the reader must also
// accept.
TEST(MatchmakingRecords, ReadsARepliesForms) {
  auto match = read_reply<MatchStatusResponse>(200, kMatch);
  ASSERT_TRUE(match) << match.error().message;
  EXPECT_EQ(match->id, "m-17");
  EXPECT_EQ(match->state, MatchState::InProgress);
  // Comparing an optional with a plain value fails when the optional is empty, so this line and
  // the next also prove that the address and port were read.
  EXPECT_EQ(match->ip, "203.0.113.7");
  EXPECT_EQ(match->port, 5000);
  EXPECT_EQ(match->team_a, (std::vector<QueuePlayer>{{"76561198000000001", "Ana"}}));
  EXPECT_TRUE(match->is_active());
  // The reply spelled the state "inprogress"; name_of returns the declared name, not the JSON one.
  EXPECT_EQ(name_of(match->state), "InProgress");

  // The lambdas in the table capture nothing, which lets them convert to this plain function
  // pointer. Each looks only at what its case is about.
  struct Case {
    const char* name;
    const char* body;
    bool (*check)(const MatchStatusResponse&);
  };
  // The array form must give all eight values in the order of fields(), with null standing for an
  // absent ip or port. That case also nests a player as an array and uses 65535, the largest port
  // a uint16_t holds.
  const Case cases[] = {
      {"null port, no ip", R"({"id":"m","state":"ready","server":"s","port":null,"team_a":[],"team_b":[],"created_at":0})",
       [](const MatchStatusResponse& m) { return !m.ip && !m.port && m.state == MatchState::Ready; }},
      {"an extra key", R"({"id":"m","state":"failed","server":"s","team_a":[],"team_b":[],"created_at":0,"x":[{}]})",
       [](const MatchStatusResponse& m) { return m.state == MatchState::Failed && !m.is_active(); }},
      {"keys in another order", R"({"created_at":9,"team_b":[],"team_a":[],"server":"s","state":"creating","id":"m"})",
       [](const MatchStatusResponse& m) { return m.created_at == 9 && m.state == MatchState::Creating; }},
      {"an enum as an object", R"({"id":"m","state":{"deploying":null},"server":"s","team_a":[],"team_b":[],"created_at":0})",
       [](const MatchStatusResponse& m) { return m.state == MatchState::Deploying; }},
      {"the array form", R"(["m",{"finished":null},"s","10.0.0.1",65535,[["1","A"]],[],3])",
       [](const MatchStatusResponse& m) {
         return m.port == 65535 && m.team_a[0].alias == "A" && m.state == MatchState::Finished;
       }},
      {"whitespace around", " \n\t" R"({"id":"","state":"ready","server":"s","team_a":[],"team_b":[],"created_at":0})" "\n ",
       [](const MatchStatusResponse& m) { return m.id.empty(); }},
  };
  // ASSERT ends the test at the first refused body, because the check below dereferences the
  // result. A failed check is only recorded, and the loop goes on.
  for (const Case& c : cases) {
    auto read = read_reply<MatchStatusResponse>(200, c.body);
    ASSERT_TRUE(read) << c.name << ": " << read.error().message;
    EXPECT_TRUE(c.check(*read)) << c.name;
  }
}

// The counterpart of the test above: a single fault anywhere, even inside a nested player, must
// refuse the whole reply rather than yield a partly filled record.
TEST(MatchmakingRecords, DropsAReplyWithAnyFault) {
  struct Case {
    const char* name;
    int status;
    const char* body;
  };
  // Each body departs from an acceptable one in one place, so a case that starts passing points at
  // one rule. The arrays hold seven and nine values where the record has eight fields. 1e3 is
  // refused although it equals the whole number 1000. The non-UTF-8 body is an ordinary literal
  // because a raw one would keep \xff as four characters instead of one byte.
  const Case cases[] = {
      {"not a success", 404, kMatch},
      {"a redirect", 302, kMatch},
      {"a state with a capital", 200, R"({"id":"m","state":"Ready","server":"s","team_a":[],"team_b":[],"created_at":0})"},
      {"an unknown state", 200, R"({"id":"m","state":"paused","server":"s","team_a":[],"team_b":[],"created_at":0})"},
      {"an enum object with a value", 200,
       R"({"id":"m","state":{"ready":1},"server":"s","team_a":[],"team_b":[],"created_at":0})"},
      {"a port out of range", 200,
       R"({"id":"m","state":"ready","server":"s","port":70000,"team_a":[],"team_b":[],"created_at":0})"},
      {"a negative time", 200, R"({"id":"m","state":"ready","server":"s","team_a":[],"team_b":[],"created_at":-1})"},
      {"a time with a fraction", 200,
       R"({"id":"m","state":"ready","server":"s","team_a":[],"team_b":[],"created_at":1.5})"},
      {"a time with an exponent", 200,
       R"({"id":"m","state":"ready","server":"s","team_a":[],"team_b":[],"created_at":1e3})"},
      {"a missing field", 200, R"({"id":"m","state":"ready","server":"s","team_a":[],"team_b":[]})"},
      {"null where required", 200, R"({"id":null,"state":"ready","server":"s","team_a":[],"team_b":[],"created_at":0})"},
      {"a key twice", 200,
       R"({"id":"m","id":"n","state":"ready","server":"s","team_a":[],"team_b":[],"created_at":0})"},
      {"an array one short", 200, R"(["m","ready","s",null,null,[],[]])"},
      {"an array one long", 200, R"(["m","ready","s",null,null,[],[],0,0])"},
      {"text after the value", 200,
       R"({"id":"m","state":"ready","server":"s","team_a":[],"team_b":[],"created_at":0} x)"},
      {"not UTF-8", 200, "{\"id\":\"\xff\",\"state\":\"ready\",\"server\":\"s\",\"team_a\":[],\"team_b\":[],\"created_at\":0}"},
      {"a player without alias", 200,
       R"({"id":"m","state":"ready","server":"s","team_a":[{"steam_id":"1"}],"team_b":[],"created_at":0})"},
  };
  // Only the refusal is checked, not its reason, so a new case needs a body with no second fault
  // that could hide the one meant.
  for (const Case& c : cases) EXPECT_FALSE(read_reply<MatchStatusResponse>(c.status, c.body)) << c.name;

  // The queue record follows the same rules: the unknown key "other" is skipped, and the missing
  // match_id leaves its optional empty.
  const char* queue = R"({"id":"q","lobby_id":"1","region":"ewr","players":[],"state":"searching","mode":"mix",)"
                      R"("created_at":1,"updated_at":2,"other":true})";
  auto read = read_reply<MatchmakingQueue>(200, queue);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->mode, QueueMode::Mix);
  EXPECT_FALSE(read->match_id);
  // The default of 0 in the struct doesn't make updated_at optional; only std::optional fields may
  // be left out.
  EXPECT_FALSE(read_reply<MatchmakingQueue>(
      200, R"({"id":"q","lobby_id":"1","region":"ewr","players":[],"state":"searching","mode":"mix","created_at":1})"))
      << "no updated_at";
  // Lower-case enum names hold for QueueState too: "Searching" is the declared name, not the JSON
  // one.
  EXPECT_FALSE(read_reply<MatchmakingQueue>(
      200, R"({"id":"q","lobby_id":"1","region":"ewr","players":[],"state":"Searching","mode":"mix","created_at":1,)"
           R"("updated_at":2})"));
}

// Compares the exact text, which fixes the key order to that of fields(), the absence of spaces
// and the lower-case mode. The ids stay quoted because they exceed 2^53, beyond which a JSON
// parser that stores numbers as doubles can lose digits. The quotes in the alias must come out
// escaped.
TEST(MatchmakingRecords, TheJoinRequestIsCompactWithItsIdsAsStrings) {
  const JoinQueueRequest request{"109775240000000001", "ewr", QueueMode::Mix, {{"76561198000000001", "Ana \"A\""}}};
  EXPECT_EQ(engine::json::to_string(request),
            R"({"lobby_id":"109775240000000001","region":"ewr","mode":"mix",)"
            R"("players":[{"steam_id":"76561198000000001","alias":"Ana \"A\""}]})");
}

}  // namespace
}  // namespace shared::models::matchmaking

namespace shared::models::matchmaking {
namespace {

// Mixes both forms in one list: the first region is an object with an unknown key, the second an
// array in the order code, name, ping.
TEST(MatchmakingRecords, TheRegionListReadsStrictly) {
  auto regions = read_reply<RegionsResponse>(
      200, R"({"regions":[{"code":"ewr","name":"New Jersey","ping":"https://ewr.example.com/ping","city":"x"},)"
           R"(["ams","Amsterdam","http://127.0.0.1:8000/ping/ams"]]})");
  ASSERT_TRUE(regions) << regions.error().message;
  // Equality covers every member and the order of the regions, so a swapped name and ping would
  // show here.
  EXPECT_EQ(regions->regions, (std::vector<VultrRegion>{{"ewr", "New Jersey", "https://ewr.example.com/ping"},
                                                        {"ams", "Amsterdam", "http://127.0.0.1:8000/ping/ams"}}));
  // An empty list is a valid answer, unlike a missing or null one, which the loop below expects to
  // be refused.
  auto empty = read_reply<RegionsResponse>(200, R"({"regions":[]})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->regions.empty());
  // In turn: a region without ping, no regions key, an array with none of its one value, a key
  // given twice inside a region, and null for a list that isn't optional.
  for (const char* bad : {R"({"regions":[{"code":"ewr","name":"New Jersey"}]})", R"({})", R"([])",
                          R"({"regions":[{"code":"a","code":"b","name":"n","ping":"p"}]})", R"({"regions":null})"}) {
    EXPECT_FALSE(read_reply<RegionsResponse>(200, bad)) << bad;
  }
}

}  // namespace
}  // namespace shared::models::matchmaking
