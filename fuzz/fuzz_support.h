#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hazeboard::fuzz {

// A broken promise is a crash, so libFuzzer keeps the input that broke it.
inline void Require(bool promise) {
  if (!promise) __builtin_trap();
}

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The bytes as UTF-16 code units, little-endian pairs; an odd last byte is dropped.
inline std::u16string CodeUnits(std::string_view bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  return units;
}

}  // namespace hazeboard::fuzz
