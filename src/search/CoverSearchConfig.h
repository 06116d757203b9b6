#pragma once
// What a cover search is set up with: the service addresses that replace the built-in ones, the
// catalogue's access key, the iTunes store country, where covers go, and the bounds, pacing and
// clock of its requests.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "search/CoverSource.h"
#include "search/HttpClient.h"
#include "search/PageBudget.h"
#include "search/RequestPacing.h"
#include "search/WaitClock.h"

namespace sleevit {

// Base addresses that replace built-in ones, by the settings key of each (Sources.h:
// "Store1", "MusicBrainz", ...); a key missing or empty keeps the built-in address.
using AddressMap = std::map<std::string, std::string, std::less<>>;

// How many covers of a page are fetched at once: the image hosts are not paced, so a page takes
// about the time of its slowest cover.
inline constexpr std::size_t kCoverDownloadsAtOnce = 10;

// The iTunes store a new user searches.
inline constexpr std::string_view kDefaultITunesCountry = "US";

struct CoverSearchConfig {
    AddressMap Addresses;
    std::string AccessKeyId;
    // The two-letter country of the iTunes store searched.
    std::string ITunesCountry{kDefaultITunesCountry};
    // Where the covers are saved, as cover<N>.jpg.
    std::filesystem::path TempFolder;
    std::chrono::milliseconds ReadTimeout = kDefaultReadTimeout;
    // The quality of a cover converted to JPEG.
    int32_t JpegQuality = 70;
    SourceDeadlines Deadlines;
    // What the covers of one result page may write together.
    std::size_t MaxPageBytes = kMaxPageBytes;
    // 1 fetches the covers one after another, in the page's order.
    std::size_t CoverDownloadsAtOnce = kCoverDownloadsAtOnce;
    // The pacing of a source's requests by its name ("musicbrainz"); a paced source missing here
    // takes the pacing of the whole process.
    std::map<std::string, RequestPacing*, std::less<>> Pacings;
    // The clock of a result page's deadline and of waits outside a request (Deezer's quota);
    // nullptr takes the steady clock.
    WaitClock* Clock = nullptr;

    // Clock, or the steady clock when none is set.
    WaitClock& ClockInUse() const { return Clock != nullptr ? *Clock : SteadyWaitClock(); }
};

}  // namespace sleevit
