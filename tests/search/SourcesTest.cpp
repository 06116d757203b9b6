// The table of cover sources, from which the store list, the command line's choices, the
// settings' addresses and each source's cover hosts are drawn.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "search/CoverSearchConfig.h"
#include "search/StoreList.h"

namespace sleevit {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

TEST(Sources, EveryRowIsCompleteAndEachTextKeyAndNameIsOnce) {
    std::set<std::string_view> texts;
    std::set<std::string_view> keys;
    for (const SourceEntry& source : kSources) {
        SCOPED_TRACE(source.ListText);
        EXPECT_FALSE(source.ListText.empty());
        EXPECT_TRUE(texts.insert(source.ListText).second);
        EXPECT_NE(source.Make, nullptr);
        ASSERT_FALSE(source.Addresses.empty());
        for (const SourceAddress& address : source.Addresses) {
            EXPECT_TRUE(keys.insert(address.Key).second) << address.Key;
            // A base address: no path, no trailing slash.
            EXPECT_THAT(address.BuiltIn, StartsWith("http"));
            EXPECT_EQ(address.BuiltIn.find('/', address.BuiltIn.find("//") + 2), std::string_view::npos);
        }
    }
    // The catalogue stores first, sharing their name; each other source named once.
    EXPECT_EQ(kStoreCount, 6);
    for (int entry = 0; entry < kStoreCount; ++entry) EXPECT_EQ(kSources[entry].Name, "store");
    EXPECT_THAT(kSourceNames, ElementsAre("store", "musicbrainz", "deezer", "itunes"));
    EXPECT_EQ(EntryNamed("itunes"), 8);
    EXPECT_EQ(EntryNamed("amazon"), -1);
    EXPECT_THAT(kStoreListEntries,
                ElementsAre("United States", "Germany", "France", "United Kingdom", "Japan", "Canada",
                            "MusicBrainz / Cover Art Archive", "Deezer", "iTunes"));
    EXPECT_EQ(kDefaultStoreListEntry, EntryNamed("musicbrainz"));
}

TEST(Sources, AnAddressSetByItsKeyReplacesTheBuiltInOne) {
    HttpClient inet;
    CoverSearchConfig config;
    config.Addresses = {
        {"Store2", "http://127.0.0.1:8080"}, {"Store3", ""}, {"CoverArtArchive", "http://127.0.0.1:5001"}};
    std::set<std::string> stores;
    for (int entry = 0; entry < kStoreCount; ++entry) {
        const SourceContext context{kSources[entry], inet, config};
        const std::string address = context.Address(0);
        EXPECT_EQ(address == "http://127.0.0.1:8080", entry == 2) << address;
        // The six stores answer over plain http, each at its own host.
        EXPECT_THAT(address, StartsWith("http://"));
        stores.insert(address);
    }
    EXPECT_EQ(stores.size(), 6u);
    const SourceContext musicBrainz{kSources[kMusicBrainzEntry], inet, config};
    EXPECT_EQ(musicBrainz.Address(0), "https://musicbrainz.org");
    EXPECT_EQ(musicBrainz.Address(1), "http://127.0.0.1:5001");
}

TEST(Sources, CoversComeFromTheRowsHostsAndExactlyTheAddressesSet) {
    HttpClient inet;
    CoverSearchConfig config;
    const SourceContext deezer{kSources[kDeezerEntry], inet, config};
    EXPECT_THAT(deezer.CoverPolicy().AllowedHosts, ElementsAre("*.dzcdn.net", "e-cdn-images.deezer.com"));
    EXPECT_THAT(deezer.CoverPolicy().OpenOrigins, IsEmpty());
    config.Addresses["Deezer"] = "http://127.0.0.1:5002";
    EXPECT_THAT(deezer.CoverPolicy().OpenOrigins, ElementsAre("127.0.0.1:5002"));
    const SourceContext iTunes{kSources[EntryNamed("itunes")], inet, config};
    EXPECT_THAT(iTunes.CoverPolicy().AllowedHosts, ElementsAre("*.mzstatic.com"));
    // Its answers name artwork over http; it is fetched over https.
    EXPECT_EQ(UpgradedToHttps("http://is4.mzstatic.com/image/thumb/x/1200x1200bb.jpg", iTunes.CoverPolicy()),
              "https://is4.mzstatic.com/image/thumb/x/1200x1200bb.jpg");
    // A catalogue store's covers come from wherever the store names them.
    config.Addresses["Store0"] = "http://127.0.0.1:8080";
    const SourceContext store{kSources[0], inet, config};
    EXPECT_THAT(store.CoverPolicy().AllowedHosts, IsEmpty());
    EXPECT_THAT(store.CoverPolicy().OpenOrigins, IsEmpty());
}

}  // namespace
}  // namespace sleevit
