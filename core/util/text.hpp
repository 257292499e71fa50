#pragma once
// Turning raw bytes (file names, paths) into text the way the game shows them: every byte
// sequence that is not valid UTF-8 becomes one U+FFFD replacement character.

#include <string>
#include <string_view>

namespace mechanics_core::util {

// Valid UTF-8 is copied unchanged; each maximal invalid subpart (a lone continuation byte, a
// truncated or overlong sequence, a surrogate, a code point above U+10FFFF) becomes U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace mechanics_core::util
