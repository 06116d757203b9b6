/*
 * Reads the text in one pass: sign and prefix choose the base and the limit, the digits then add
 * up in 64 bits, and the sign is applied last.
 */
#include "platform/StrToInt.h"

namespace sleevit {

std::optional<int32_t> TryStrToInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Blanks, a sign or a prefix with no digit after it, such as "-" or "0x", make no number.
    if (i >= text.size()) return std::nullopt;
    // Hexadecimal spells a 32-bit pattern (so $FFFFFFFF is -1); decimal must fit the signed range.
    const uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        value = value * base + digit;
        // Checked after each digit, so the value is below 2^32 before the next multiplication and
        // cannot wrap, however long the text is.
        if (value > limit) return std::nullopt;
    }
    auto result = static_cast<int32_t>(static_cast<uint32_t>(value));
    // Subtracting in unsigned arithmetic avoids the overflow of negating -2147483648; "-$FFFFFFFF"
    // gives 1.
    if (negative) result = static_cast<int32_t>(0u - static_cast<uint32_t>(value));
    return result;
}

int32_t StrToIntDef(std::string_view text, int32_t fallback) {
    return TryStrToInt(text).value_or(fallback);
}

}  // namespace sleevit
