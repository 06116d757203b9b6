#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "search/SearchQuery.h"

namespace sleevit {
namespace {

TEST(EncodeKeywords, EncodesWhatWouldChangeTheQueryAndLeavesTheRest) {
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"Salt & Pepper", "Salt%20%26%20Pepper"},
        {"Up/Down", "Up/Down"},
        {"Back in Time", "Back%20in%20Time"},
        {"100% Hits", "100%25%20Hits"},
        {"a+b=c", "a%2Bb%3Dc"},
        // "#" would start a fragment and cut the rest of the query off.
        {"#1 Hits", "%231%20Hits"},
        {"What's up? (live) [remix] ~!*,;:$@", "What's%20up?%20(live)%20[remix]%20~!*,;:$@"},
        // Bytes above 0x7F go one by one: the UTF-8 form of the text.
        {"Caf\xC3\xA9 \xE2\x82\xAC", "Caf%C3%A9%20%E2%82%AC"},
        // Control characters would make the address invalid.
        {"a\tb\nc\x01\x1F\x7F", "a%09b%0Ac%01%1F%7F"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(EncodeKeywords(c.text), c.encoded) << c.text;
}

std::string KeywordsOf(const std::string& url) {
    const std::string start = "&Keywords=";
    const size_t from = url.find(start) + start.size();
    return url.substr(from, url.find("&ItemPage=") - from);
}

TEST(RequestUrl, JoinsArtistAndAlbumWithAnEncodedBlank) {
    const struct {
        const char* artist;
        const char* album;
        const char* keywords;
    } cases[] = {
        {"Salt & Pepper", "", "Salt%20%26%20Pepper%20"},
        {"Up/Down", "Back in Time", "Up/Down%20Back%20in%20Time"},
        {"", "", "%20"},
        {"", "a+b=c", "%20a%2Bb%3Dc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeywordsOf(RequestUrl("http://host", "KEY", c.artist, c.album, 1)), c.keywords)
            << c.artist << " / " << c.album;
    }
}

TEST(RequestUrl, CarriesTheParametersInTheirOrder) {
    EXPECT_EQ(RequestUrl("http://catalogue.test", "TESTKEY0123456789ABC", "100% Hits", "#2", 12),
              "http://catalogue.test/onca/xml?Service=AWSECommerceService&AWSAccessKeyId=TESTKEY0123456789ABC"
              "&AssociateTag=&Operation=ItemSearch&SearchIndex=Music&Keywords=100%25%20Hits%20%232"
              "&ItemPage=12&ResponseGroup=Medium");
}

}  // namespace
}  // namespace sleevit
