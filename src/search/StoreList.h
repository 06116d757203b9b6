#pragma once
// The store list of the search: the six catalogue stores, then the two sources that need no
// account. An entry's index is what the settings keep as AmazonIndex.
#include <array>
#include <string_view>

#include "search/SearchQuery.h"

namespace sleevit {

constexpr int kMusicBrainzEntry = kStoreCount;
constexpr int kDeezerEntry = kStoreCount + 1;
constexpr int kStoreListSize = kStoreCount + 2;
// Where a new user starts: a source that answers without an account.
constexpr int kDefaultStoreListEntry = kMusicBrainzEntry;

// The texts of the entries, in order; no language file changes them.
inline constexpr std::array<std::string_view, kStoreListSize> kStoreListEntries{
    "United States",
    "Germany",
    "France",
    "United Kingdom",
    "Japan",
    "Canada",
    "MusicBrainz / Cover Art Archive",
    "Deezer",
};

}  // namespace sleevit
