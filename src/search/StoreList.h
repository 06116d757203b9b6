#pragma once
// The store list of the search, drawn from the table of sources: the six catalogue stores, then
// the sources that need no account. An entry's index is what the settings keep as AmazonIndex.
#include <algorithm>
#include <array>
#include <string_view>

#include "search/Sources.h"

namespace sleevit {

constexpr int kStoreListSize = static_cast<int>(kSources.size());
// The catalogue stores come first; store N is entry N.
constexpr int kStoreCount = static_cast<int>(std::count_if(
    kSources.begin(), kSources.end(), [](const SourceEntry& entry) { return entry.Name == "store"; }));
constexpr int kMusicBrainzEntry = EntryNamed("musicbrainz");
constexpr int kDeezerEntry = EntryNamed("deezer");
// Where a new user starts: a source that answers without an account.
constexpr int kDefaultStoreListEntry = kMusicBrainzEntry;

// The texts of the entries, in order; no language file changes them.
inline constexpr std::array<std::string_view, kSources.size()> kStoreListEntries = [] {
    std::array<std::string_view, kSources.size()> texts{};
    for (std::size_t entry = 0; entry < kSources.size(); ++entry) texts[entry] = kSources[entry].ListText;
    return texts;
}();

}  // namespace sleevit
