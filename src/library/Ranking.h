#pragma once
// How the best front cover is chosen among an album's candidates. The thresholds are named, the
// score can be printed, and a choice is "sure" only on evidence: a picture of the album's own
// (embedded or beside its files), the exact release the files name, or two online sources showing
// the same picture.
#include <optional>
#include <string>
#include <vector>

#include "library/Candidate.h"

namespace sleevit {

// A cover must be nearly square: its width over its height within these.
constexpr double kMinAspect = 0.9;
constexpr double kMaxAspect = 1.1;
// How alike the names must be (NameSimilarity) for an online result to be the album.
constexpr double kMinAlbumSimilarity = 0.8;
constexpr double kMinArtistSimilarity = 0.7;
// The size a cover is best at: large enough for any player, small enough for every one.
constexpr int kBestEdge = 1000;

struct RankingRules {
    // The shorter side must reach this.
    int MinEdge = 500;
    // With --force: the longest edge of the cover the album has now, which a new one must reach.
    int AtLeastEdge = 0;
};

// How well an online result's album and artist match the album's, 0 to 1, and whether it passes
// the thresholds. A compilation's artist ("Various Artists") matches any artist credit naming
// many artists, and a result of one artist only weakly.
struct NameMatch {
    double Score = 0;
    bool Passes = false;
};
NameMatch MatchNames(const std::string& album, const std::string& artist, bool compilation,
                     const std::string& foundAlbum, const std::string& foundArtist);

// Sets Rejected on every candidate that fails the rules (no readable picture, too small, not
// square, names that do not match, smaller than the cover it would replace).
void ApplyRules(std::vector<Candidate>& candidates, const RankingRules& rules);

// Marks as Agreed every online candidate whose picture is within kSamePictureBits of a candidate
// of another online source.
void FindAgreement(std::vector<Candidate>& candidates);

// Gives every candidate its score: local pictures first, then an exact release, then agreement,
// then the name match and the closeness of its longest edge to kBestEdge. Rejected ones score 0.
void ScoreCandidates(std::vector<Candidate>& candidates);

// The eligible candidate of the highest score (the first of equal ones), if any.
std::optional<std::size_t> BestCandidate(const std::vector<Candidate>& candidates);

// Whether choosing this candidate is sure.
bool IsSure(const Candidate& candidate);

// Why a candidate was chosen, in a few words: "folder image", "exact release (barcode)",
// "agreed by coverartarchive and deezer", "best match (unsure)".
std::string WhyChosen(const Candidate& chosen, const std::vector<Candidate>& candidates);

}  // namespace sleevit
