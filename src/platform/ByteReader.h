#pragma once
// A cursor over bytes that checks before it reads. Every parser of outside input goes
// through it instead of doing pointer arithmetic with sizes taken from the input.
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/Exceptions.h"

namespace sleevit {

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t Position() const { return pos_; }
    size_t Remaining() const { return bytes_.size() - pos_; }
    bool Has(size_t count) const { return count <= Remaining(); }
    bool AtEnd() const { return pos_ == bytes_.size(); }

    uint8_t U8() { return Take(1)[0]; }
    uint16_t U16BE() {
        const auto b = Take(2);
        return static_cast<uint16_t>((b[0] << 8) | b[1]);
    }
    uint32_t U24BE() {
        const auto b = Take(3);
        return (uint32_t{b[0]} << 16) | (uint32_t{b[1]} << 8) | b[2];
    }
    uint32_t U32BE() {
        const auto b = Take(4);
        return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    }
    // Raises EReadError when fewer than `count` bytes remain.
    std::span<const uint8_t> Take(size_t count) {
        if (!Has(count)) throw EReadError();
        const auto part = bytes_.subspan(pos_, count);
        pos_ += count;
        return part;
    }
    std::span<const uint8_t> Peek(size_t count) const {
        if (!Has(count)) throw EReadError();
        return bytes_.subspan(pos_, count);
    }
    void Skip(size_t count) { Take(count); }
    std::span<const uint8_t> Rest() { return Take(Remaining()); }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

inline std::string_view AsChars(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace sleevit
