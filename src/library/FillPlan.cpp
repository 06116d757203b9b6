/*
 * Turns the albums of a scan into plans on a worker pool; an exception while planning one album
 * becomes its skip reason and leaves the others alone. For an album to be filled, candidates are
 * gathered in stages: the embedded cover of a partial album, the pictures in its folder, the exact
 * release online, then a search by names. After each stage the whole list is judged and scored
 * again, and a sure candidate or a stop request ends the search. The last step takes the best
 * candidate and sets fill or unsure; without one the album stays a skip with its reason.
 */
#include "library/FillPlan.h"

#include <algorithm>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>

#include "imaging/PerceptualHash.h"
#include "library/Ranking.h"
#include "platform/WorkerPool.h"
#include "readers/AlbumTags.h"

namespace sleevit {
namespace fs = std::filesystem;

namespace {

// Of each online source's results, this many of the best matching are fetched.
constexpr std::size_t kTopMatches = 3;

bool Uses(const PlanOptions& options, CandidateSource source) {
    return std::find(options.Sources.begin(), options.Sources.end(), source) != options.Sources.end();
}

// The picture's header, size and difference hash from its file.
void DescribePicture(Candidate& candidate) {
    // A file that cannot be opened reads as no bytes, so Bytes becomes 0 and no exception leaves
    // here.
    std::ifstream in(candidate.Picture, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    candidate.Bytes = static_cast<int64_t>(bytes.size());
    candidate.Info = ReadPictureInfo(bytes);
    // The hash needs the picture decoded, which can fail even when the header was readable; Info
    // and Bytes are kept then.
    try {
        if (candidate.Info) candidate.Hash = DifferenceHashOfFile(candidate.Picture);
    } catch (const std::exception&) {
        // A picture that does not decode is rejected by the rules.
    }
}

// Barcodes are compared by their digits: a UPC-A is an EAN-13 with a leading zero.
std::string BarcodeDigits(const std::string& code) {
    // "0-12345-67890-5" becomes "012345678905" and then "12345678905", which is also what the
    // EAN-13 "0012345678905" gives. All leading zeros go, so a code of zeros alone, like one
    // without digits, gives an empty string.
    std::string digits;
    for (const char c : code)
        if (c >= '0' && c <= '9') digits += c;
    const size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string() : digits.substr(first);
}

// The album's one embedded cover, saved as a picture file of the plan's folder.
std::optional<Candidate> EmbeddedCandidate(const Album& album, const fs::path& folder, std::size_t index) {
    const auto embedded = std::count_if(album.Covers.begin(), album.Covers.end(), [](const AlbumCover& c) {
        return c.Origin == CoverOrigin::Embedded;
    });
    // With several different embedded covers there is no telling which one the album's other files
    // should get, and without a folder there is nowhere to save the picture.
    if (embedded != 1 || folder.empty()) return std::nullopt;
    const AlbumCover& cover = album.Covers.front();
    std::vector<uint8_t> bytes;
    ReadAlbumTags(cover.Path.string(), [&bytes](const TagPicture& picture) {
        // Takes the first front cover that has data; later ones in the same file are passed over.
        if (picture.Type == kFrontCoverType && bytes.empty()) bytes = picture.Data();
    });
    // The file is read anew here, so the hash makes sure that this is still the picture the scan
    // saw. If the file changed meanwhile, there is no candidate.
    if (bytes.empty() || HashOf(bytes) != cover.Hash) return std::nullopt;
    Candidate candidate;
    candidate.Source = CandidateSource::Embedded;
    candidate.Path = cover.Path;
    const PictureFacts* info = cover.Info ? &*cover.Info : nullptr;
    // The album's index keeps apart the pictures of albums planned at the same time, such as
    // "embedded-7.png" and "embedded-8.jpg". Whatever is not known to be PNG gets ".jpg".
    candidate.Picture = folder / ("embedded-" + std::to_string(index) +
                                  (info && info->Kind == PictureKind::Png ? ".png" : ".jpg"));
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before DescribePicture reads them back.
    std::ofstream(candidate.Picture, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    DescribePicture(candidate);
    return candidate;
}

std::vector<Candidate> FolderCandidates(const Album& album) {
    std::vector<Candidate> candidates;
    for (const AlbumCover& cover : album.Covers) {
        if (cover.Origin != CoverOrigin::Folder) continue;
        Candidate candidate;
        candidate.Source = CandidateSource::Folder;
        candidate.Path = cover.Path;
        // The picture is used where it stands, without a copy in the plan's folder.
        candidate.Picture = cover.Path;
        DescribePicture(candidate);
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

// Plans one album and is used once, since Plan moves the result out. It keeps references to the
// album and the options, which must outlive it.
class AlbumPlanner {
public:
    AlbumPlanner(const Album& album, std::size_t index, const PlanOptions& options, OnlineCovers* online,
                 std::stop_token stop)
        : album_(album), index_(index), options_(options), online_(online), stop_(std::move(stop)) {}

    AlbumPlan Plan() {
        plan_.Album = index_;
        if (!IsFilled(album_.State, options_.Force)) {
            plan_.Why = album_.State == AlbumState::Ok ? "its cover is fine"
                                                       : "its cover is replaced only with --force";
            return std::move(plan_);
        }
        rules_.MinEdge = options_.MinEdge;
        // True just for the states that need Force, where a cover is being replaced. The rules
        // then also get the size of the present cover to measure candidates against.
        if (IsFilled(album_.State, true) && !IsFilled(album_.State, false))
            rules_.AtLeastEdge = CurrentEdge();
        if (album_.State == AlbumState::Partial)
            if (auto embedded = EmbeddedCandidate(album_, options_.CandidateFolder, index_))
                Add({std::move(*embedded)});
        if (!Decided() && Uses(options_, CandidateSource::Folder)) Add(FolderCandidates(album_));
        if (!Decided() && online_ != nullptr && Uses(options_, CandidateSource::CoverArtArchive))
            Add(ExactCandidates());
        // Which sources are searched is decided inside, as both share one step and run at the same
        // time.
        if (!Decided() && online_ != nullptr) Add(SearchCandidates());
        Decide();
        return std::move(plan_);
    }

private:
    // The largest embedded cover counts: with covers of 300 and 600 pixels in different files the
    // edge is 600. Without an embedded cover it is 0.
    int CurrentEdge() const {
        int edge = 0;
        for (const AlbumCover& cover : album_.Covers)
            if (cover.Origin == CoverOrigin::Embedded) edge = std::max(edge, cover.LongestEdge());
        return edge;
    }

    // Rules, agreement and scores run over the whole list, not just the new candidates, because a
    // later find can agree with an earlier one and change its standing. They come in this order,
    // before BestCandidate is asked.
    void Add(std::vector<Candidate> found) {
        std::move(found.begin(), found.end(), std::back_inserter(plan_.Candidates));
        ApplyRules(plan_.Candidates, rules_);
        FindAgreement(plan_.Candidates);
        ScoreCandidates(plan_.Candidates);
    }

    // A sure candidate ends the search: the cheaper sources come first.
    bool Decided() const {
        const auto best = BestCandidate(plan_.Candidates);
        // A stop counts as decided, so no further source is asked, yet Decide still runs on what
        // was found.
        return (best && IsSure(plan_.Candidates[*best])) || stop_.stop_requested();
    }

    void Decide() {
        const auto best = BestCandidate(plan_.Candidates);
        if (!best) {
            // Action is still Skip from its default here. A failed download stays in the list as a
            // rejected candidate, so it leads to "no candidate passes"; the search error is added
            // only when the list is empty.
            plan_.Why = stop_.stop_requested()     ? "stopped"
                        : plan_.Candidates.empty() ? "no cover found"
                                                   : "no candidate passes";
            if (!searchError_.empty() && plan_.Candidates.empty()) plan_.Why += " (" + searchError_ + ")";
            return;
        }
        // Set for unsure albums too, so that the plan shows which picture would be used. This also
        // holds after a stop, if a candidate had already passed.
        plan_.Chosen = best;
        const Candidate& chosen = plan_.Candidates[*best];
        plan_.Why = WhyChosen(chosen, plan_.Candidates);
        plan_.Action = IsSure(chosen) || options_.AcceptUnsure ? PlanAction::Fill : PlanAction::Unsure;
    }

    std::optional<Candidate> Fetched(const OnlineRelease& release, const std::string& url, double match) {
        // No address means no candidate at all, whereas a failed download below gives a rejected
        // one that carries the error.
        if (url.empty()) return std::nullopt;
        Candidate candidate;
        candidate.Source = release.Source;
        candidate.Url = url;
        candidate.Title = release.Title;
        candidate.Match = match;
        // Either the MusicBrainz id or the barcode is enough. Empty values are ruled out first, as
        // two missing ids would otherwise count as equal.
        candidate.Exact =
            (!album_.MusicBrainzAlbumId.empty() && release.ReleaseId == album_.MusicBrainzAlbumId) ||
            (!album_.Barcode.empty() && !release.EAN.empty() &&
             BarcodeDigits(release.EAN) == BarcodeDigits(album_.Barcode));
        const DownloadedCover cover = online_->Download(url, release.Source, stop_);
        if (!cover.Error.empty()) {
            candidate.Rejected = cover.Error;
            return candidate;
        }
        candidate.Picture = cover.File;
        DescribePicture(candidate);
        return candidate;
    }

    std::optional<Candidate> ArchiveCandidate(const OnlineRelease& release, double match) {
        const ArchiveCover front = online_->ReleaseFront(release.ReleaseId, stop_);
        return Fetched(release, front.Url, match);
    }

    // The release the files name: by its MusicBrainz id, else by its barcode.
    std::vector<Candidate> ExactCandidates() {
        std::vector<Candidate> found;
        if (!album_.MusicBrainzAlbumId.empty()) {
            OnlineRelease release;
            release.ReleaseId = album_.MusicBrainzAlbumId;
            release.Title = album_.Title + " - " + album_.Artist;
            // An id without a front cover in the archive does not fall back to the barcode; the
            // search by names comes next.
            if (auto candidate = ArchiveCandidate(release, 1.0)) found.push_back(std::move(*candidate));
        } else if (!album_.Barcode.empty()) {
            const OnlineReleases releases = online_->ReleasesWithBarcode(album_.Barcode, stop_);
            std::size_t taken = 0;
            for (const OnlineRelease& release : releases.Releases) {
                if (taken == kTopMatches || BarcodeDigits(release.EAN) != BarcodeDigits(album_.Barcode))
                    continue;
                // Counted before the cover is asked for, so a release without one uses up a place,
                // unlike in FromSource.
                ++taken;
                if (auto candidate = ArchiveCandidate(release, 1.0)) found.push_back(std::move(*candidate));
            }
        }
        return found;
    }

    // The best matching results of one source, fetched.
    std::vector<Candidate> FromSource(const OnlineReleases& results, bool archive) {
        // Points into the results, which must stay alive until the covers are fetched.
        std::vector<std::pair<double, const OnlineRelease*>> matching;
        for (const OnlineRelease& release : results.Releases) {
            const NameMatch match =
                MatchNames(album_.Title, album_.Artist, album_.Compilation, release.Album, release.Artist);
            if (match.Passes) matching.emplace_back(match.Score, &release);
        }
        // Stable, so releases with equal scores keep the order the source gave them.
        std::stable_sort(matching.begin(), matching.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<Candidate> found;
        for (const auto& [match, release] : matching) {
            // Counts candidates, not releases tried: if five match and the second has no cover,
            // the first, third and fourth are fetched. A failed download takes a place, as it is a
            // candidate too.
            if (found.size() == kTopMatches || stop_.stop_requested()) break;
            auto candidate =
                archive ? ArchiveCandidate(*release, match) : Fetched(*release, release->CoverUrl, match);
            if (candidate) found.push_back(std::move(*candidate));
        }
        return found;
    }

    // The online sources by artist and album, side by side.
    std::vector<Candidate> SearchCandidates() {
        // Looks at the album tag of the first file, not at Title, and needs the album to have at
        // least one file.
        if (album_.Artist.empty() && album_.Files.front().Tags.Album.empty()) {
            searchError_ = "no artist or album to search for";
            return {};
        }
        // A compilation is searched by its title alone.
        const std::string& artist = album_.Compilation ? std::string() : album_.Artist;
        std::future<std::vector<Candidate>> deezer;
        if (Uses(options_, CandidateSource::Deezer))
            deezer = std::async(std::launch::async, [&] {
                const OnlineReleases results = online_->DeezerAlbums(artist, album_.Title, stop_);
                return FromSource(results, false);
            });
        std::vector<Candidate> found;
        if (Uses(options_, CandidateSource::CoverArtArchive)) {
            const OnlineReleases results = online_->MusicBrainzReleases(artist, album_.Title, stop_);
            if (!results.Error.empty()) searchError_ = results.Error;
            found = FromSource(results, true);
        }
        if (deezer.valid()) {
            // Waits for the task and raises here what it threw. Deezer's candidates follow the
            // archive's whichever finishes first, so the order does not depend on timing.
            auto more = deezer.get();
            std::move(more.begin(), more.end(), std::back_inserter(found));
        }
        return found;
    }

    const Album& album_;
    const std::size_t index_;
    const PlanOptions& options_;
    // Shared by the planners of all albums, and called from two threads within one search, so its
    // methods must bear calls at the same time.
    OnlineCovers* online_;
    std::stop_token stop_;
    RankingRules rules_;
    AlbumPlan plan_;
    std::string searchError_;
};

}  // namespace

std::string_view ActionName(PlanAction action) {
    switch (action) {
        case PlanAction::Fill:
            return "fill";
        case PlanAction::Unsure:
            return "unsure";
        case PlanAction::Skip:
            return "skip";
    }
    return "skip";
}

// The first group is filled either way, the second replaces a cover and needs force, and a fine
// cover is left alone even with it. Plan compares the answers for both values of force to
// recognise a replacement.
bool IsFilled(AlbumState state, bool force) {
    switch (state) {
        case AlbumState::Missing:
        case AlbumState::Partial:
        case AlbumState::FolderOnly:
            return true;
        case AlbumState::Small:
        case AlbumState::Differs:
        case AlbumState::NotPlayerSafe:
            return force;
        case AlbumState::Ok:
            return false;
    }
    return false;
}

FillPlan PlanFill(const ScanResult& scan, const PlanOptions& options, OnlineCovers* online,
                  const std::function<void(const AlbumPlan&)>& onPlanned, std::stop_token stop) {
    FillPlan plan;
    // Sized before the pool starts, so each worker writes to its own element without a lock and no
    // element moves.
    plan.Albums.resize(scan.Albums.size());
    std::mutex reporting;
    // The default of 8 workers gives the pool 7. Zero is raised to 1 first, since 0 - 1 would wrap
    // to a huge number.
    WorkerPool pool(std::max<std::size_t>(options.Workers, 1) - 1);
    pool.Run(scan.Albums.size(), [&](std::size_t index) {
        AlbumPlan& albumPlan = plan.Albums[index];
        if (stop.stop_requested()) {
            albumPlan.Album = index;
            albumPlan.Why = "stopped";
        } else {
            try {
                albumPlan = AlbumPlanner(scan.Albums[index], index, options, online, stop).Plan();
            } catch (const std::exception& error) {
                // Starts from an empty plan, so a failed album is a skip without candidates.
                albumPlan = AlbumPlan{};
                albumPlan.Album = index;
                albumPlan.Why = error.what();
            }
        }
        if (onPlanned) {
            // Held during the whole callback: a slow one holds up other workers that have an album
            // to report.
            std::lock_guard lock(reporting);
            onPlanned(albumPlan);
        }
    });
    plan.Stopped = stop.stop_requested();
    return plan;
}

void ChooseCandidate(AlbumPlan& plan, std::size_t candidate) {
    // An index out of range leaves the plan as it was. A rejected candidate can be chosen, as
    // neither the rules nor the scores are asked again.
    if (candidate >= plan.Candidates.size()) return;
    plan.Chosen = candidate;
    plan.Action = PlanAction::Fill;
    plan.Why = "chosen by the user";
}

}  // namespace sleevit
