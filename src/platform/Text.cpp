/*
 * Converts text between UTF-8, UTF-16 and ISO-8859-1 and makes bytes readable for display. UTF-8
 * input is decoded one code point at a time by NextCodePoint, which moves the caller's index, and
 * the Append helpers write the result in the target encoding. The plain text conversions turn
 * malformed input into U+FFFD. The path conversions go through WellFormedAt instead, which tells a
 * decoding failure from a genuine U+FFFD, so that an undecodable byte can be carried as a lone
 * surrogate and restored. The functions share no changing state; each returns a new string.
 */
#include "platform/Text.h"

#include <optional>

namespace sleevit {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        // Less 0x10000 the value fits in 20 bits, ten for each half: U+1F600 leaves 0xF600, whose
        // upper bits 0x3D and lower bits 0x200 give D83D DE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// Each branch puts the length mark and the top bits in the first byte, then six bits in each byte
// after it: U+20AC becomes E2 82 AC. The caller must keep surrogates out, since they would be
// encoded here like any other value.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at text[i]; advances i. Malformed input gives U+FFFD.
char32_t NextCodePoint(std::string_view text, size_t& i) {
    // The caller must make sure that i is below text.size(). At least this byte is consumed even
    // when it is malformed, so loops over the text always move on.
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    int extra;
    char32_t cp;
    // The smallest code point that needs this many bytes. C0 AF would decode to 0x2F, which is
    // below 0x80 and so rejected as an overlong form.
    char32_t min;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
        min = 0x10000;
    } else
        return kReplacement;
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size()) return kReplacement;
        const auto c = static_cast<unsigned char>(text[i]);
        // The byte that breaks the sequence is not consumed, as it may start the next character:
        // E2 41 gives U+FFFD and then 'A'.
        if ((c & 0xC0) != 0x80) return kReplacement;
        cp = (cp << 6) | (c & 0x3F);
        ++i;
    }
    // Refusing surrogates here also keeps the path escapes unambiguous: ED B2 80 would otherwise
    // decode to U+DC80, the escape for the single byte 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    return cp;
}

// The code point of a well-formed UTF-8 sequence at text[i], advancing i past it; nothing (and i
// unchanged) when the byte there starts none. U+FFFD spelled out in the text is well formed.
std::optional<char32_t> WellFormedAt(std::string_view text, size_t& i) {
    // Decoding moves a copy of the index, so that on failure the caller still stands on the first
    // bad byte.
    size_t next = i;
    const char32_t cp = NextCodePoint(text, next);
    // NextCodePoint returns U+FFFD both for an error and for the character itself; only the
    // character has exactly these three bytes.
    const bool isReplacement = next - i == 3 && text.substr(i, 3) == "\xEF\xBF\xBD";
    if (cp == kReplacement && !isReplacement) return std::nullopt;
    i = next;
    return cp;
}

// A byte that no well-formed sequence holds travels as a lone low surrogate: 0x80..0xFF
// become U+DC80..U+DCFF, which no well-formed UTF-8 can produce.
constexpr char16_t kEscapeBase = 0xDC00;
bool IsEscapedByte(char16_t unit) { return unit >= 0xDC80 && unit <= 0xDCFF; }
bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Control characters would let a file name move the cursor or start a new line of output.
bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

void AppendHexDigits(std::string& out, unsigned char byte) {
    constexpr char kDigits[] = "0123456789abcdef";
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0F]);
}

void AppendHexEscape(std::string& out, unsigned char byte) {
    out += "\\x";
    AppendHexDigits(out, byte);
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for any input: a sequence of one to three bytes gives one unit, and one of four bytes
    // gives two.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) AppendUtf16(out, NextCodePoint(text, i));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    // Only a first guess, since a single unit can need up to three bytes; the string grows when it
    // must.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate is joined only with a low one right after it: D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = U+1F600. One at the very end of the text has no partner and is treated
        // as lone.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::u16string PathToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        if (const auto cp = WellFormedAt(bytes, i)) {
            AppendUtf16(out, *cp);
        } else {
            // WellFormedAt left i in place, so just this one byte is escaped and decoding starts
            // again at the next. ASCII bytes always decode, so the byte here is at least 0x80.
            out.push_back(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[i++])));
        }
    }
    return out;
}

std::string Utf16ToPath(std::u16string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i];
        // Pairs must be tested before escapes, because U+DC80..U+DCFF are also valid second
        // halves: D800 DC80 is the character U+10080, not an escaped byte. PathToUtf16 never puts
        // an escape after a lone high surrogate, so its names come back unchanged.
        if (IsHighSurrogate(unit) && i + 1 < name.size() && IsLowSurrogate(name[i + 1])) {
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (name[i + 1] - 0xDC00));
            ++i;
        } else if (IsEscapedByte(unit)) {
            out.push_back(static_cast<char>(unit - kEscapeBase));
        } else {
            // Other lone surrogates cannot come from PathToUtf16; they stand for no byte and are
            // replaced.
            AppendUtf8(out, IsHighSurrogate(unit) || IsLowSurrogate(unit) ? kReplacement : char32_t{unit});
        }
    }
    return out;
}

std::string ReadablePath(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const size_t start = i;
        const auto cp = WellFormedAt(bytes, i);
        if (cp && !IsControl(*cp)) {
            out.append(bytes.substr(start, i - start));
            continue;
        }
        // A control character as all its bytes, an undecodable byte alone.
        const size_t end = cp ? i : start + 1;
        // The loop also leaves i at the end of what was escaped. U+0085, stored as C2 85, is shown
        // as \xc2\x85.
        for (i = start; i < end; ++i) AppendHexEscape(out, static_cast<unsigned char>(bytes[i]));
    }
    return out;
}

std::string ReadableName(std::u16string_view name) { return ReadablePath(Utf16ToPath(name)); }

std::string HexDigits(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve(2 * bytes.size());
    for (const uint8_t byte : bytes) AppendHexDigits(out, byte);
    return out;
}

std::u16string Latin1ToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    // Without the cast a signed char would be sign-extended, and byte 0xE9 would become U+FFE9.
    for (const char c : bytes) out.push_back(static_cast<unsigned char>(c));
    return out;
}

std::string Utf16ToLatin1(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char16_t u : text) out.push_back(u <= 0xFF ? static_cast<char>(u) : '?');
    return out;
}

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

// Malformed UTF-8 ends up as '?' by way of U+FFFD, and a character above U+FFFF as two, one for
// each surrogate.
std::string Utf8ToLatin1(std::string_view text) { return Utf16ToLatin1(Utf8ToUtf16(text)); }

std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    // Folding keeps the length, so the size test can spare the two copies when the lengths differ.
    return a.size() == b.size() && AsciiUpper(a) == AsciiUpper(b);
}

}  // namespace sleevit
