/*
 * Builds the address of a catalogue search and holds two encoders that choose in opposite ways:
 * EncodeKeywords names the bytes to escape and lets the rest through, PercentEncode names the
 * bytes to keep and escapes the rest. Both go byte by byte, so a UTF-8 character of several bytes
 * becomes several escapes. RequestUrl uses the first, on artist and album alone.
 */
#include "search/SearchQuery.h"

namespace sleevit {

namespace {

// "#" would start a fragment and cut the query off; control characters make the address invalid.
bool NeedsPercentEncoding(unsigned char byte) {
    return byte < 0x20 || byte >= 0x7F || byte == '%' || byte == '&' || byte == '+' || byte == '=' ||
           byte == '#';
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendPercentEncoded(std::string& out, unsigned char byte) {
    out += '%';
    // The high four bits pick the first digit and the low four the second: 0xE9 gives 14 and 9, so
    // "%E9".
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

bool IsUnreserved(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '_' || byte == '.' || byte == '~';
}

}  // namespace

std::string EncodeKeywords(std::string_view text) {
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative, fail
        // the range tests and index outside the digits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == ' ') {
            encoded += "%20";
        } else if (NeedsPercentEncoding(byte)) {
            AppendPercentEncoded(encoded, byte);
        } else {
            encoded += c;
        }
    }
    return encoded;
}

std::string PercentEncode(std::string_view value) {
    std::string encoded;
    encoded.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte)) {
            encoded += c;
        } else {
            AppendPercentEncoded(encoded, byte);
        }
    }
    return encoded;
}

std::string RequestUrl(std::string_view baseAddress, std::string_view accessKeyId, std::string_view artist,
                       std::string_view album, int32_t page) {
    std::string url(baseAddress);
    url += "/onca/xml?Service=AWSECommerceService&AWSAccessKeyId=";
    url += accessKeyId;
    url += "&AssociateTag=&Operation=ItemSearch&SearchIndex=Music&Keywords=";
    url += EncodeKeywords(artist);
    // The blank between the two is added already encoded: "AC/DC" and "Live & Loud" give
    // "AC/DC%20Live%20%26%20Loud".
    url += "%20";
    url += EncodeKeywords(album);
    url += "&ItemPage=";
    url += std::to_string(page);
    url += "&ResponseGroup=Medium";
    return url;
}

}  // namespace sleevit
