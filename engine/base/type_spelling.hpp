#pragma once
// Type names as the compiler prints them, spelled the same by every compiler: clang writes an
// unnamed namespace "(anonymous namespace)" where GCC writes "{anonymous}"; logs, errors and tests
// see GCC's spelling with either.

#include <array>
#include <cstddef>
#include <string_view>

namespace engine::detail {

inline constexpr std::string_view kClangAnonymousNamespace = "(anonymous namespace)";
inline constexpr std::string_view kAnonymousNamespace = "{anonymous}";

constexpr std::size_t respelled_size(std::string_view name) {
  std::size_t size = 0;
  for (std::size_t i = 0; i < name.size();) {
    if (name.substr(i).starts_with(kClangAnonymousNamespace)) {
      size += kAnonymousNamespace.size();
      i += kClangAnonymousNamespace.size();
    } else {
      ++size;
      ++i;
    }
  }
  return size;
}

template <std::size_t Size>
constexpr std::array<char, Size> respelled(std::string_view name) {
  std::array<char, Size> out{};
  std::size_t o = 0;
  for (std::size_t i = 0; i < name.size();) {
    if (name.substr(i).starts_with(kClangAnonymousNamespace)) {
      for (char c : kAnonymousNamespace) out[o++] = c;
      i += kClangAnonymousNamespace.size();
    } else {
      out[o++] = name[i++];
    }
  }
  return out;
}

// The characters of a name held for the whole program: `spelled_name<raw_name_v<T>>`.
template <const std::string_view& Raw>
inline constexpr auto spelled_chars = respelled<respelled_size(Raw)>(Raw);

template <const std::string_view& Raw>
inline constexpr std::string_view spelled_name{spelled_chars<Raw>.data(), spelled_chars<Raw>.size()};

}  // namespace engine::detail
