/*
 * Packs and unpacks the integers of ID3v2 headers byte by byte and strips the zero bytes that
 * unsynchronisation inserted.
 */
#include "id3v2/SyncSafe.h"

namespace sleevit {

uint32_t SwapBytes32(uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

void PutU32BE(std::vector<uint8_t>& out, uint32_t value) {
    for (const int shift : {24, 16, 8, 0}) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t ReadSyncsafe(std::span<const uint8_t, 4> b) {
    return (uint32_t{b[0]} << 21) | (uint32_t{b[1]} << 14) | (uint32_t{b[2]} << 7) | b[3];
}

// Keeps 28 bits, seven per byte, and drops higher ones: 257 becomes 00 00 02 01.
void WriteSyncsafe(std::span<uint8_t, 4> buffer, uint32_t value) {
    buffer[0] = (value >> 21) & 0x7F;
    buffer[1] = (value >> 14) & 0x7F;
    buffer[2] = (value >> 7) & 0x7F;
    buffer[3] = value & 0x7F;
}

std::vector<uint8_t> RemoveUnsynchronisation(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        // Skips one zero per FF, so FF 00 00 yields FF 00; a final FF stays.
        if (bytes[i] == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0x00) ++i;
    }
    return out;
}

}  // namespace sleevit
