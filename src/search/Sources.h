#pragma once
// Every cover source in one table, in the order of the store list: the six catalogue stores,
// then the sources that need no account. Each row says what `--source` calls it, its text in the
// store list, the settings keys and built-in values of its base addresses, its pacing, the hosts
// its covers may come from, and how it is made; the store list, the command line's choices and
// the settings' addresses all derive from here. A new source is its own files and one row.
#include <array>
#include <chrono>
#include <cstddef>
#include <string_view>

#include "search/CatalogueSource.h"
#include "search/DeezerSource.h"
#include "search/ITunesSource.h"
#include "search/MusicBrainzSource.h"
#include "search/SourceEntry.h"

namespace sleevit {

namespace sources {

// The catalogue stores answer over plain http.
inline constexpr std::array<SourceAddress, 6> kStores{{
    {"Store0", "http://ecs.amazonaws.com"},
    {"Store1", "http://ecs.amazonaws.de"},
    {"Store2", "http://ecs.amazonaws.fr"},
    {"Store3", "http://ecs.amazonaws.co.uk"},
    {"Store4", "http://ecs.amazonaws.jp"},
    {"Store5", "http://ecs.amazonaws.ca"},
}};

inline constexpr SourceAddress kMusicBrainz[] = {{"MusicBrainz", "https://musicbrainz.org"},
                                                 {"CoverArtArchive", "https://coverartarchive.org"}};
// MusicBrainz asks every client for at most one request a second, and to wait when busy.
inline constexpr std::chrono::milliseconds kMusicBrainzRetries[] = {
    std::chrono::seconds{1}, std::chrono::seconds{2}, std::chrono::seconds{4}};
inline constexpr std::string_view kArchiveHosts[] = {"coverartarchive.org", "archive.org", "*.archive.org"};

inline constexpr SourceAddress kDeezer[] = {{"Deezer", "https://api.deezer.com"}};
// Where Deezer's answers place their covers, today and in older answers.
inline constexpr std::string_view kDeezerImageHosts[] = {"*.dzcdn.net", "e-cdn-images.deezer.com"};

inline constexpr SourceAddress kITunes[] = {{"ITunes", "https://itunes.apple.com"}};
inline constexpr std::string_view kITunesImageHosts[] = {"*.mzstatic.com"};

constexpr SourceEntry Store(std::string_view listText, const SourceAddress& address) {
    return {"store", listText, {&address, 1}, {}, {}, MakeSource<CatalogueSource>};
}

}  // namespace sources

inline constexpr std::array kSources{
    sources::Store("United States", sources::kStores[0]),
    sources::Store("Germany", sources::kStores[1]),
    sources::Store("France", sources::kStores[2]),
    sources::Store("United Kingdom", sources::kStores[3]),
    sources::Store("Japan", sources::kStores[4]),
    sources::Store("Canada", sources::kStores[5]),
    SourceEntry{"musicbrainz", "MusicBrainz / Cover Art Archive", sources::kMusicBrainz,
                PacingRule{std::chrono::seconds{1}, sources::kMusicBrainzRetries}, sources::kArchiveHosts,
                MakeSource<MusicBrainzSource>},
    SourceEntry{
        "deezer", "Deezer", sources::kDeezer, {}, sources::kDeezerImageHosts, MakeSource<DeezerSource>},
    // The service allows about 20 requests a minute.
    SourceEntry{"itunes", "iTunes", sources::kITunes, PacingRule{std::chrono::seconds{3}, {}},
                sources::kITunesImageHosts, MakeSource<ITunesSource>},
};

// The first entry that `--source` calls `name`; -1 when none.
constexpr int EntryNamed(std::string_view name) {
    for (std::size_t entry = 0; entry < kSources.size(); ++entry)
        if (kSources[entry].Name == name) return static_cast<int>(entry);
    return -1;
}

namespace sources {

// Whether the entry is the first of the name it has.
constexpr bool FirstOfItsName(std::size_t entry) {
    return EntryNamed(kSources[entry].Name) == static_cast<int>(entry);
}

constexpr std::size_t CountNames() {
    std::size_t count = 0;
    for (std::size_t entry = 0; entry < kSources.size(); ++entry) count += FirstOfItsName(entry);
    return count;
}

}  // namespace sources

// What `--source` takes: each name once, in the order of the store list.
inline constexpr auto kSourceNames = [] {
    std::array<std::string_view, sources::CountNames()> names{};
    std::size_t next = 0;
    for (std::size_t entry = 0; entry < kSources.size(); ++entry)
        if (sources::FirstOfItsName(entry)) names[next++] = kSources[entry].Name;
    return names;
}();

}  // namespace sleevit
