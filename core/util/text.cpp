#include "core/util/text.hpp"

#include <cstdint>

namespace mechanics_core::util {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence starting at bytes[i], or the length of the invalid prefix to
// replace (negated), following the "maximal subpart" rule of the Unicode standard.
int sequence_length(std::string_view bytes, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<uint8_t>(bytes[k]); };
  const uint8_t lead = at(i);
  if (lead < 0x80) return 1;

  int length = 0;
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return -1;
  }

  int valid = 1;
  for (int k = 1; k < length; ++k) {
    const std::size_t pos = i + static_cast<std::size_t>(k);
    if (pos >= bytes.size()) return -valid;
    const uint8_t byte = at(pos);
    const uint8_t lo = k == 1 ? low : uint8_t{0x80};
    const uint8_t hi = k == 1 ? high : uint8_t{0xBF};
    if (byte < lo || byte > hi) return -valid;
    ++valid;
  }
  return length;
}

}  // namespace

std::string to_utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const int n = sequence_length(bytes, i);
    if (n > 0) {
      text.append(bytes.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      text.append(kReplacement);
      i += static_cast<std::size_t>(-n);
    }
  }
  return text;
}

}  // namespace mechanics_core::util
