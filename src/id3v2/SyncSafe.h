#pragma once
// The byte-level encodings of ID3v2 headers: byte order, syncsafe integers and
// unsynchronisation.
#include <cstdint>
#include <span>
#include <vector>

namespace sleevit {

uint32_t SwapBytes32(uint32_t value);
// Appends `value` as four big-endian bytes.
void PutU32BE(std::vector<uint8_t>& out, uint32_t value);
uint32_t ReadSyncsafe(std::span<const uint8_t, 4> bytes);
void WriteSyncsafe(std::span<uint8_t, 4> buffer, uint32_t value);

// Undoes unsynchronisation: every FF 00 becomes FF.
std::vector<uint8_t> RemoveUnsynchronisation(std::span<const uint8_t> bytes);

}  // namespace sleevit
