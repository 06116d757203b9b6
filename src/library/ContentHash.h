#pragma once
// Telling pictures and pieces of files apart by their bytes: a 128-bit BLAKE2b hash.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace sleevit {

using ContentHash = std::array<uint8_t, 16>;

ContentHash HashOf(std::span<const uint8_t> bytes);

// The hash as 32 hexadecimal digits.
std::string HashText(const ContentHash& hash);

}  // namespace sleevit
