/*
 * Puts questions to the online services for many threads and keeps each answer, a failed one
 * included, for whoever asks the same again. A question becomes a cache key; the first asker
 * borrows a set of clients, sends the request and converts the result, while the others wait in
 * the cache. Sets of clients go back to a pool behind a mutex, and the request counters are
 * atomic. Downloads follow the same path but end in a numbered file, whose extension comes from
 * its content.
 */
#include "library/OnlineCovers.h"

#include <fstream>
#include <utility>

#include "search/DeezerSource.h"
#include "search/MusicBrainzSource.h"
#include "search/Sources.h"

namespace sleevit {
namespace fs = std::filesystem;

namespace {

// Keys of the answers cache: the question, its source and its words, kept apart by a byte no
// word holds.
std::string KeyOf(std::string_view kind, const std::string& first, const std::string& second = {}) {
    // The kind keeps sources apart, since all searches share one cache. The separator keeps "ab"
    // with "c" from giving the same key as "a" with "bc".
    return std::string(kind) + '\x1f' + first + '\x1f' + second;
}

OnlineReleases FromMusicBrainz(const ReleaseList& list) {
    // The values below are matched to OnlineRelease's fields by position, so reordering that
    // struct means reordering them here and in DeezerAlbums.
    OnlineReleases found;
    found.Error = list.Error;
    for (const MusicBrainzRelease& release : list.Releases)
        found.Releases.push_back({CandidateSource::CoverArtArchive,
                                  release.Album,
                                  release.Artist,
                                  release.Title,
                                  release.Id,
                                  release.EAN,
                                  {}});
    return found;
}

// The extension a downloaded picture is kept under, from its first bytes.
std::optional<std::string> PictureExtension(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char start[4] = {};
    // A file shorter than four bytes fails this read and counts as no picture.
    if (!in.read(reinterpret_cast<char*>(start), sizeof start)) return std::nullopt;
    if (start[0] == 0xFF && start[1] == 0xD8) return ".jpg";
    if (start[0] == 0x89 && start[1] == 'P' && start[2] == 'N' && start[3] == 'G') return ".png";
    return std::nullopt;
}

// The pacing the configuration sets for the entry, else the process-wide one.
RequestPacing* PacingOf(const CoverSearchConfig& config, const SourceEntry& entry) {
    if (!entry.Pacing) return nullptr;
    const auto set = config.Pacings.find(entry.Name);
    // Hands out the address of a shared object, not a new one, so every set of clients waits on
    // the same pacing, however many threads ask.
    return set != config.Pacings.end() ? set->second : &ProcessPacing(entry);
}

const SourceEntry& EntryOf(std::string_view name) { return kSources[EntryNamed(name)]; }

}  // namespace

struct OnlineCovers::Clients {
    Clients(const CoverSearchConfig& config, const std::optional<ProxySettings>& proxy)
        : inet(config.ReadTimeout),
          musicBrainz(
              SourceContext{EntryOf("musicbrainz"), inet, config, PacingOf(config, EntryOf("musicbrainz"))}),
          deezer(SourceContext{EntryOf("deezer"), inet, config, PacingOf(config, EntryOf("deezer"))}) {
        if (proxy) inet.SetProxy(*proxy);
    }
    // Stands before the sources because members are built in the order they are declared, and both
    // sources are handed this client while being built.
    HttpClient inet;
    MusicBrainzSource musicBrainz;
    DeezerSource deezer;
};

// Borrows a set of clients for its own lifetime. The destructor returns the set even when the
// request throws, and it uses the owner, so a lease must end before the owner does.
class OnlineCovers::Lease {
public:
    explicit Lease(OnlineCovers& owner) : owner_(owner), clients_(owner.TakeClients()) {}
    ~Lease() { owner_.GiveBack(std::move(clients_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Clients* operator->() const { return clients_.get(); }

private:
    OnlineCovers& owner_;
    std::unique_ptr<Clients> clients_;
};

OnlineCovers::OnlineCovers(CoverSearchConfig config, std::optional<ProxySettings> proxy,
                           fs::path downloadFolder)
    : config_(std::move(config)), proxy_(std::move(proxy)), downloadFolder_(std::move(downloadFolder)) {}

// Defined here, where Clients is a complete type; destroying the pool's unique_ptrs needs that.
OnlineCovers::~OnlineCovers() = default;

// Prefers a set already made, and builds a new one outside the lock so that other threads need not
// wait for it. Three requests at once on an empty pool make three sets, which later requests
// reuse.
std::unique_ptr<OnlineCovers::Clients> OnlineCovers::TakeClients() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto clients = std::move(idle_.back());
            idle_.pop_back();
            return clients;
        }
    }
    return std::make_unique<Clients>(config_, proxy_);
}

void OnlineCovers::GiveBack(std::unique_ptr<Clients> clients) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(clients));
}

OnlineReleases OnlineCovers::MusicBrainzReleases(const std::string& artist, const std::string& album,
                                                 std::stop_token stop) {
    // The work runs inside Get on the first asker's thread and with its stop token, so capturing
    // the arguments by reference is fine. Later askers of the same words get the stored answer.
    return searches_.Get(KeyOf("musicbrainz", artist, album), [&] {
        // Counted inside the computation, so an answer from the cache adds nothing.
        ++musicBrainz_;
        // The unnamed lease lasts to the end of the full expression, so the clients go back only
        // after the answer is converted.
        return FromMusicBrainz(Lease(*this)->musicBrainz.FindReleases(artist, album, 1, stop));
    });
}

OnlineReleases OnlineCovers::ReleasesWithBarcode(const std::string& barcode, std::stop_token stop) {
    return searches_.Get(KeyOf("barcode", barcode), [&] {
        ++musicBrainz_;
        return FromMusicBrainz(Lease(*this)->musicBrainz.FindReleasesByBarcode(barcode, stop));
    });
}

OnlineReleases OnlineCovers::DeezerAlbums(const std::string& artist, const std::string& album,
                                          std::stop_token stop) {
    return searches_.Get(KeyOf("deezer", artist, album), [&] {
        ++deezer_;
        // Carries the stop token and the clock into the search, which gets neither as an argument
        // of its own.
        PageBudget budget(config_.ClockInUse(), stop);
        const DeezerSearch search = Lease(*this)->deezer.FindAlbums(artist, album, 1, budget);
        OnlineReleases found;
        found.Error = search.Error;
        for (const DeezerAlbum& result : search.Albums)
            found.Releases.push_back({CandidateSource::Deezer,
                                      result.Album,
                                      result.Artist,
                                      result.Title,
                                      {},
                                      {},
                                      result.CoverUrl});
        return found;
    });
}

ArchiveCover OnlineCovers::ReleaseFront(const std::string& releaseId, std::stop_token stop) {
    // This cache holds nothing but fronts, so the bare release id is enough as a key.
    return fronts_.Get(releaseId, [&] {
        ++coverArtArchive_;
        return Lease(*this)->musicBrainz.FrontCoverOf(releaseId, stop);
    });
}

DownloadedCover OnlineCovers::Download(const std::string& url, CandidateSource source, std::stop_token stop) {
    return downloads_.Get(url, [&] {
        // The atomic increment gives each download its own number, which both counts it and names
        // its files, so threads never write to the same one. The third download goes to 3.download
        // and ends as 3.jpg or 3.png.
        const std::size_t number = ++covers_;
        const fs::path partial = downloadFolder_ / (std::to_string(number) + ".download");
        DownloadedCover cover;
        {
            // The block ends the lease as soon as the transfer is over, so the file work below
            // does not keep a set of clients from other threads.
            Lease clients(*this);
            RequestOptions request = source == CandidateSource::Deezer ? clients->deezer.CoverRequest()
                                                                       : clients->musicBrainz.CoverRequest();
            request.Stop = stop;
            std::ofstream file(partial, std::ios::binary | std::ios::trunc);
            const HttpResult fetched = clients->inet.Get(url, file, request);
            // Closing writes out what is still buffered, so a full disk may show only now; fail()
            // has to be asked after it.
            file.close();
            if (!fetched)
                cover.Error = fetched.Error;
            else if (file.fail())
                cover.Error = "the cover could not be written to " + partial.string();
        }
        if (cover.Error.empty()) {
            if (const auto extension = PictureExtension(partial)) {
                cover.File = downloadFolder_ / (std::to_string(number) + *extension);
                std::error_code error;
                // Renamed only once complete and recognised, so a file with a picture's extension
                // is never a partial one.
                fs::rename(partial, cover.File, error);
                if (error) cover.Error = error.message();
            } else {
                cover.Error = "the answer is no JPEG or PNG picture";
            }
        }
        // Reached by every failure above, a failed rename included. Clearing File keeps callers
        // from using a path that has no finished cover behind it.
        if (!cover.Error.empty()) {
            std::error_code ignored;
            fs::remove(partial, ignored);
            cover.File.clear();
        }
        return cover;
    });
}

RequestCounts OnlineCovers::Counts() const {
    // The counters are read one after another, so during a run they may belong to slightly
    // different moments. Covers includes downloads that failed.
    return {musicBrainz_.load(), coverArtArchive_.load(), deezer_.load(), covers_.load()};
}

}  // namespace sleevit
