// Fuzzing the strict JSON reader: whatever bytes a web service answers, the reader ends with a
// record or an error (no crash, no unbounded recursion), and reads the same text the same way
// twice.
//
//   cmake --build --preset clang --target engine_json_fuzz
//   mkdir -p /tmp/corpus && build/clang/engine/json/engine_json_fuzz -max_total_time=60 /tmp/corpus engine/json/fuzz/seeds

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/reader.hpp"

namespace {

struct Leaf {
  std::string text;
  bool flag = false;
  static constexpr std::string_view type_name = "Leaf";
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("text", &Leaf::text), engine::reflect::field("flag", &Leaf::flag)};
  }
  bool operator==(const Leaf&) const = default;
};

struct Branch {
  std::optional<Leaf> leaf;
  std::vector<Leaf> leaves;
  uint32_t code = 0;
  int64_t signed_value = 0;
  double number = 0;
  static constexpr std::string_view type_name = "Branch";
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("leaf", &Branch::leaf), engine::reflect::field("leaves", &Branch::leaves),
                      engine::reflect::field("code", &Branch::code),
                      engine::reflect::field("signed_value", &Branch::signed_value),
                      engine::reflect::field("number", &Branch::number)};
  }
};

struct Root {
  Branch response;
  std::optional<std::vector<Branch>> more;
  static constexpr std::string_view type_name = "Root";
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("response", &Root::response), engine::reflect::field("more", &Root::more)};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto first = engine::json::read<Root>(text);
  auto second = engine::json::read<Root>(text);
  if (first.has_value() != second.has_value()) std::abort();
  if (!first && first.error().message != second.error().message) std::abort();
  if (first && !(first->response.leaves == second->response.leaves)) std::abort();
  return 0;
}
