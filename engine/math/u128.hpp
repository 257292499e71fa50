#pragma once
// 128-bit integers. GCC provides them as an extension; the alias keeps -Wpedantic quiet and gives
// them one name across the code. fmt prints them in decimal ("{}"), and so does the debug printer.

namespace engine {

__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

}  // namespace engine
