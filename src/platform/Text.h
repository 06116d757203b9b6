#pragma once
// Code pages. The "8-bit system code page" of this platform is UTF-8; the single-byte
// ID3 encodings map byte n to U+00nn (ISO-8859-1) so that every byte survives a round trip.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sleevit {

// UTF-8 <-> UTF-16. Invalid UTF-8 bytes become U+FFFD; lone surrogates become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// File names are bytes here, and every one of them must survive the trip through the tag
// library's UTF-16 names exactly: well-formed UTF-8 is decoded, and each byte outside it
// becomes a lone surrogate U+DC80..U+DCFF (byte 0x80..0xFF), which turns back into that byte.
std::u16string PathToUtf16(std::string_view bytes);
std::string Utf16ToPath(std::u16string_view name);
// A file name, or any other text from outside (a tag's text, a service's answer), as a user can
// read it on a terminal: well-formed UTF-8 as it stands; each undecodable byte and every control
// character (C0, DEL, C1) as \xNN, so that it can neither steer the terminal nor garble or forge
// a line of output. Every text form of the command line's output goes through it.
std::string ReadablePath(std::string_view bytes);
// The readable form of a UTF-16 file name, for messages.
std::string ReadableName(std::u16string_view name);

// ISO-8859-1 bytes <-> UTF-16: byte n is U+00nn; a unit above U+00FF is written as '?'.
std::u16string Latin1ToUtf16(std::string_view bytes);
std::string Utf16ToLatin1(std::u16string_view text);

// ISO-8859-1 bytes <-> UTF-8 (the system code page), with the same rules.
std::string Latin1ToUtf8(std::string_view bytes);
std::string Utf8ToLatin1(std::string_view text);

// Bytes as lower-case hexadecimal digits, two per byte.
std::string HexDigits(std::span<const uint8_t> bytes);

// ASCII-only case folding, for file extensions and INI keys.
std::string AsciiUpper(std::string_view text);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

}  // namespace sleevit
