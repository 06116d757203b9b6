#pragma once
// One stand-in on 127.0.0.1 for the online services, answering as they do: MusicBrainz's
// release search, the Cover Art Archive's listings and images (each reached through a 307 and a
// 302 to the "archive", as the real ones pass through archive.org), Deezer's album search, album
// lookups and covers, the iTunes album search and its artwork. Recorded answers come from the shared corpus,
// with their hosts pointed at the stand-in.
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "search/StandIn.h"
#include "search/WaitClock.h"
#include "support/TestFiles.h"

namespace sleevit::test {

// A recorded answer of ../shared/corpus/online/<relative>; nothing when the corpus is missing.
std::optional<std::string> OnlineCorpusFile(const std::string& relative);
#define SKIP_WITHOUT(file)                                                             \
    if (!(file))                                                                       \
    GTEST_SKIP() << "the recorded answers in ../shared/corpus/online are missing, so " \
                    "this test has nothing to serve"

// Points every address of `host` in `text` (http or https, slashes plain or escaped as JSON
// writes them) at `base`.
std::string PointHostAt(std::string text, const std::string& host, const std::string& base);

// A small real JPEG and PNG picture of the given size.
Bytes SmallJpeg(int width = 4, int height = 3);
Bytes SmallPng(int width = 5, int height = 2);

// The MusicBrainz ids of the recorded listings, which the stand-in replaces by the requested one.
constexpr const char* kOldListingRelease = "83c45b6c-69ee-4eb0-903b-bd944ed59d48";
constexpr const char* kDocListingRelease = "76df3287-6cda-33eb-8e9a-044b5e15ffdd";

struct ArrivedRequest {
    std::string path;
    std::string target;
    std::string userAgent;
    std::chrono::steady_clock::time_point arrived;
};

class OnlineStandIn {
public:
    OnlineStandIn();

    std::string BaseUrl() const { return server_.BaseUrl(); }
    std::vector<ArrivedRequest> Requests() const;
    // The requests whose path starts with `prefix`.
    std::vector<ArrivedRequest> Requests(const std::string& prefix) const;
    // A recorded listing as the stand-in serves it for `mbid`: the recorded release id replaced
    // and its addresses pointed here.
    std::string Listing(const std::string& recorded, const std::string& recordedId,
                        const std::string& mbid) const;

    // MusicBrainz: the answer of /ws/2/release, after the statuses queued (such as 503) are spent.
    void SetReleaseSearch(std::string answer);
    // ... or the answer to each query, as the service would give it (its `query` parameter).
    void SetReleaseSearch(std::function<std::string(const std::string& query)> answer);
    void QueueReleaseSearchStatuses(std::vector<int> statuses);
    // Cover Art Archive: the listing of a release (the recorded old one by default, with its
    // release id replaced and its addresses pointed here); 404 for a release without art.
    void SetListing(std::function<std::string(const std::string& mbid)> listing);
    void SetNoArt(std::set<std::string> mbids);
    // What every archive image is; a real JPEG by default.
    void SetImage(Bytes image);
    // Deezer: the search answer for each index, the lookup answer of each album (an error body
    // with status 200 for the others), and the bytes of each cover by its file name (a JPEG for
    // the others).
    void SetAlbumSearch(int index, std::string answer);
    // Answers of the album search given before those set by index, one per request.
    void QueueAlbumSearchAnswers(std::vector<std::string> answers);
    // The answer to each query (its `q` parameter), before those set by index.
    void SetAlbumSearch(std::function<std::string(const std::string& query)> answer);
    void SetAlbum(const std::string& id, std::string answer);
    void SetDeezerCover(const std::string& path, Bytes cover);

    // iTunes: the answer of /search; every artwork is the archive's image.
    void SetITunesSearch(std::string answer);
    // Points the artwork of a recorded iTunes answer (on the mzstatic hosts) here.
    std::string ITunesAnswerHere(const std::string& recorded) const;

    // Runs on the server's thread when a request arrives, before it is answered.
    void SetOnRequest(std::function<void(const std::string& path)> hook);
    // The clock that stamps each arrival; the steady clock when none is set.
    void SetClock(const WaitClock* clock);

private:
    void Routes(httplib::Server& server);
    void Log(const httplib::Request& request);
    std::string ListingOf(const std::string& mbid) const;

    mutable std::mutex mutex_;
    std::vector<ArrivedRequest> requests_;
    std::string releaseSearch_;
    std::function<std::string(const std::string&)> releaseSearchFor_;
    std::function<std::string(const std::string&)> albumSearchFor_;
    std::deque<int> releaseStatuses_;
    std::function<std::string(const std::string&)> listing_;
    std::set<std::string> noArt_;
    Bytes image_;
    std::map<int, std::string> albumSearches_;
    std::deque<std::string> queuedAlbumSearches_;
    std::function<void(const std::string&)> onRequest_;
    std::map<std::string, std::string> albums_;
    std::map<std::string, Bytes> deezerCovers_;
    std::string iTunesSearch_;
    const WaitClock* clock_ = nullptr;
    // Last, so that it stops before the members its handlers use go away.
    StandInServer server_;
};

}  // namespace sleevit::test
