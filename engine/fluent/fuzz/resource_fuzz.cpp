// libFuzzer target: any bytes as a Fluent resource. Parsing must not crash, and every message of
// the result must format (in English and Spanish, with and without isolation marks) without
// crashing, whatever it references.

#include "engine/fluent/fluent.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace engine::fluent;
  auto resource = std::make_shared<Resource>(parse(std::string_view(reinterpret_cast<const char*>(data), size)));
  static const Arguments arguments{{"n", 1.0}, {"count", 1000000.0}, {"name", std::string("Ana")}};
  for (std::string_view locale : {"en-US", "es-ES"}) {
    for (bool isolating : {false, true}) {
      Bundle bundle(*LanguageIdentifier::parse(locale), BundleOptions{.use_isolating = isolating});
      (void)bundle.add_resource(resource);
      for (const std::string& id : bundle.message_ids()) {
        const Message* message = bundle.get_message(id);
        if (message->has_value) (void)bundle.format_pattern(message->value, &arguments);
        for (const Attribute& attribute : message->attributes) (void)bundle.format_pattern(attribute.value, &arguments);
      }
    }
  }
  return 0;
}
