#pragma once
// The online services as a fill plan asks them, from many threads at once: MusicBrainz with the
// Cover Art Archive, and Deezer, through the cover sources of the search. Each question is asked
// once per plan (albums of one artist and album share the answer), MusicBrainz keeps its pacing
// across all threads, and downloaded covers go into the plan's own folder.
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "library/Candidate.h"
#include "library/OnceCache.h"
#include "search/CoverSearchConfig.h"
#include "search/HttpClient.h"
#include "search/MusicBrainzSource.h"

namespace sleevit {

// An album as an online source lists it.
struct OnlineRelease {
    CandidateSource Source = CandidateSource::CoverArtArchive;
    std::string Album;
    std::string Artist;
    // "Album - Artist", as the source's rows show it.
    std::string Title;
    // MusicBrainz's release id; empty for the other sources.
    std::string ReleaseId;
    std::string EAN;
    // Empty for a MusicBrainz release until its listing is read (ReleaseFront).
    std::string CoverUrl;
};

struct OnlineReleases {
    std::vector<OnlineRelease> Releases;
    // Why the source gave no answer; empty when it answered.
    std::string Error;
};

struct DownloadedCover {
    std::filesystem::path File;
    // Why the cover could not be downloaded; empty when it was.
    std::string Error;
};

// How many requests of each kind a plan made (each answer once).
struct RequestCounts {
    std::size_t MusicBrainz = 0;
    std::size_t CoverArtArchive = 0;
    std::size_t Deezer = 0;
    std::size_t Covers = 0;
};

class OnlineCovers {
public:
    // The addresses, deadlines, pacing and clock come from `config` (its temp folder and store
    // settings are not used); covers are saved into `downloadFolder`, which must be the plan's own.
    OnlineCovers(CoverSearchConfig config, std::optional<ProxySettings> proxy,
                 std::filesystem::path downloadFolder);
    ~OnlineCovers();
    OnlineCovers(const OnlineCovers&) = delete;
    OnlineCovers& operator=(const OnlineCovers&) = delete;

    // One page of MusicBrainz's releases for the artist and album words.
    OnlineReleases MusicBrainzReleases(const std::string& artist, const std::string& album,
                                       std::stop_token stop);
    // MusicBrainz's releases carrying the barcode.
    OnlineReleases ReleasesWithBarcode(const std::string& barcode, std::stop_token stop);
    // One page of Deezer's albums for the artist and album words, with their covers.
    OnlineReleases DeezerAlbums(const std::string& artist, const std::string& album, std::stop_token stop);
    // The address of the release's front cover in the Cover Art Archive.
    ArchiveCover ReleaseFront(const std::string& releaseId, std::stop_token stop);
    // The cover at `url` as a file of the download folder.
    DownloadedCover Download(const std::string& url, CandidateSource source, std::stop_token stop);

    RequestCounts Counts() const;

private:
    struct Clients;
    // A set of clients for one request at a time: an HTTP client serves one thread.
    class Lease;
    std::unique_ptr<Clients> TakeClients();
    void GiveBack(std::unique_ptr<Clients> clients);

    CoverSearchConfig config_;
    std::optional<ProxySettings> proxy_;
    std::filesystem::path downloadFolder_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Clients>> idle_;
    OnceCache<OnlineReleases> searches_;
    OnceCache<ArchiveCover> fronts_;
    OnceCache<DownloadedCover> downloads_;
    std::atomic<std::size_t> musicBrainz_{0};
    std::atomic<std::size_t> coverArtArchive_{0};
    std::atomic<std::size_t> deezer_{0};
    std::atomic<std::size_t> covers_{0};
};

}  // namespace sleevit
