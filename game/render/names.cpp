#include "game/render/names.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>

namespace game::render {

std::string character_folder(std::string_view name) {
  // Text that is not UTF-8 becomes U+FFFD where it breaks; the folder then simply does not exist.
  const auto length = static_cast<int32_t>(std::min<std::size_t>(name.size(), INT32_MAX));
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), length));
  text.toLower(icu::Locale::getRoot());
  std::string folder;
  text.toUTF8String(folder);
  std::replace(folder.begin(), folder.end(), ' ', '_');
  return folder;
}

}  // namespace game::render
