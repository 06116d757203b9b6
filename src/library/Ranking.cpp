/*
 * Judges an album's candidate pictures and picks its cover. The steps share no state but the
 * candidates themselves: ApplyRules fills in Rejected, FindAgreement sets Agreed, ScoreCandidates
 * turns these with Exact and Match into one number, and BestCandidate compares the numbers. They
 * must run in that order, as scoring reads what the first two leave behind and the choice reads
 * the scores. MatchNames stands apart and rates one online result by its names, while IsSure and
 * WhyChosen explain a choice from the same fields.
 */
#include "library/Ranking.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/PerceptualHash.h"
#include "library/AlbumGrouping.h"
#include "library/TextMatch.h"

namespace sleevit {
namespace {

// The album's name weighs more than the artist's: an artist credit varies more between sources.
constexpr double kAlbumWeight = 0.6;
// An artist that cannot be compared (not known, or a compilation against one artist) counts half.
constexpr double kUncomparedArtist = 0.5;
// Without an artist to compare, the album's name alone must match this well.
constexpr double kMinAlbumSimilarityAlone = 0.9;

// Score points: each kind of evidence outranks any amount of the next.
constexpr int kEmbeddedPoints = 4000;
constexpr int kFolderPoints = 3000;
constexpr int kExactPoints = 2000;
constexpr int kAgreedPoints = 1000;
constexpr int kMatchPoints = 100;
// A point off per this many pixels away from kBestEdge, from 100 down to 0.
constexpr int kPixelsPerPoint = 10;
constexpr int kSizePoints = 100;

bool IsOnline(CandidateSource source) {
    return source != CandidateSource::Embedded && source != CandidateSource::Folder;
}

// Info is read unchecked, so this is for candidates that passed ApplyRules. A longest edge of 1200
// is 200 pixels off and gives 100 - 20 = 80 points; at 2000 or more nothing is left.
int SizePoints(const Candidate& candidate) {
    const int distance = std::abs(candidate.Info->LongestEdge() - kBestEdge);
    return std::max(0, kSizePoints - distance / kPixelsPerPoint);
}

std::string Pixels(int pixels) { return std::to_string(pixels) + " pixels"; }

// Returns the first rule that fails, or an empty text when the candidate may stay.
std::string RejectionOf(const Candidate& candidate, const RankingRules& rules) {
    if (!candidate.Info || !candidate.Hash) return "no readable picture";
    const PictureFacts& info = *candidate.Info;
    if (std::min(info.Width, info.Height) < rules.MinEdge)
        return "shorter side below " + Pixels(rules.MinEdge);
    // The check of the shorter side comes first, so with a positive MinEdge the height is not zero
    // here. The bounds are not symmetric: 900 x 1000 gives 0.9 and passes, 1000 x 900 gives 1.11
    // and fails.
    const double aspect = static_cast<double>(info.Width) / info.Height;
    if (aspect < kMinAspect || aspect > kMaxAspect)
        return "not square (" + std::to_string(info.Width) + " x " + std::to_string(info.Height) + ")";
    // With AtLeastEdge at its default of 0 this rejects nothing; a cover of equal size passes.
    if (info.LongestEdge() < rules.AtLeastEdge)
        return "smaller than the current cover (" + Pixels(rules.AtLeastEdge) + ")";
    return {};
}

}  // namespace

std::string_view SourceName(CandidateSource source) {
    switch (source) {
        case CandidateSource::Embedded:
            return "embedded";
        case CandidateSource::Folder:
            return "folder";
        case CandidateSource::CoverArtArchive:
            return "coverartarchive";
        case CandidateSource::Deezer:
            return "deezer";
        case CandidateSource::ITunes:
            return "itunes";
    }
    // Reached only by a value outside the enumeration.
    return "folder";
}

NameMatch MatchNames(const std::string& album, const std::string& artist, bool compilation,
                     const std::string& foundAlbum, const std::string& foundArtist) {
    const double albumSimilarity = NameSimilarity(album, foundAlbum);
    NameMatch match;
    if (artist.empty() || compilation) {
        // Only a compilation found under a various-artists credit counts as a full artist match.
        // With an unknown artist and an album similarity of 0.95 the score is 0.57 + 0.2 = 0.77.
        const double artistSimilarity =
            compilation && IsVariousArtists(foundArtist) ? 1.0 : kUncomparedArtist;
        match.Score = kAlbumWeight * albumSimilarity + (1 - kAlbumWeight) * artistSimilarity;
        // The comparison with 1.0 is exact, as the value was set from one of two constants just
        // above. It tells whether the artist backs the album's name or the stricter limit of 0.9
        // applies.
        match.Passes =
            albumSimilarity >= (artistSimilarity == 1.0 ? kMinAlbumSimilarity : kMinAlbumSimilarityAlone);
        return match;
    }
    const double artistSimilarity = NameSimilarity(artist, foundArtist);
    match.Score = kAlbumWeight * albumSimilarity + (1 - kAlbumWeight) * artistSimilarity;
    // Both limits must hold, so a perfect artist does not make up for a weak album: 0.75 and 1.0
    // score 0.85 and still fail.
    match.Passes = albumSimilarity >= kMinAlbumSimilarity && artistSimilarity >= kMinArtistSimilarity;
    return match;
}

// A reason that is already set stays, so an earlier rejection is not replaced by one about the
// picture.
void ApplyRules(std::vector<Candidate>& candidates, const RankingRules& rules) {
    for (Candidate& candidate : candidates)
        if (candidate.Rejected.empty()) candidate.Rejected = RejectionOf(candidate, rules);
}

// Compares all ordered pairs, so both sides of an agreeing pair get marked. The differing sources
// also keep a candidate from agreeing with itself. Rejected is not asked: a picture too small to
// be chosen can still confirm another.
void FindAgreement(std::vector<Candidate>& candidates) {
    for (Candidate& a : candidates)
        for (const Candidate& b : candidates)
            if (IsOnline(a.Source) && IsOnline(b.Source) && a.Source != b.Source && a.Hash && b.Hash &&
                HashDistance(*a.Hash, *b.Hash) <= kSamePictureBits)
                a.Agreed = true;
}

void ScoreCandidates(std::vector<Candidate>& candidates) {
    for (Candidate& candidate : candidates) {
        if (!candidate.Eligible()) {
            candidate.Score = 0;
            continue;
        }
        int score = candidate.Source == CandidateSource::Embedded ? kEmbeddedPoints
                    : candidate.Source == CandidateSource::Folder ? kFolderPoints
                                                                  : 0;
        if (candidate.Exact) score += kExactPoints;
        if (candidate.Agreed) score += kAgreedPoints;
        // An exact online release with a match of 0.85 and a longest edge of 1200 gets 2000 + 85 +
        // 80 = 2165.
        score += static_cast<int>(std::lround(kMatchPoints * candidate.Match)) + SizePoints(candidate);
        candidate.Score = score;
    }
}

std::optional<std::size_t> BestCandidate(const std::vector<Candidate>& candidates) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i].Eligible() && (!best || candidates[i].Score > candidates[*best].Score)) best = i;
    return best;
}

bool IsSure(const Candidate& candidate) {
    return !IsOnline(candidate.Source) || candidate.Exact || candidate.Agreed;
}

// Asks in the order of the score's evidence and names the strongest that applies.
std::string WhyChosen(const Candidate& chosen, const std::vector<Candidate>& candidates) {
    if (chosen.Source == CandidateSource::Embedded) return "the cover most of its files carry";
    if (chosen.Source == CandidateSource::Folder) return "folder image";
    if (chosen.Exact) return "exact release";
    if (chosen.Agreed) {
        std::string why = "agreed by " + std::string(SourceName(chosen.Source));
        // Repeats the test of FindAgreement to find the partner, because Agreed does not record
        // which source it was.
        for (const Candidate& other : candidates)
            if (other.Source != chosen.Source && IsOnline(other.Source) && other.Hash && chosen.Hash &&
                HashDistance(*other.Hash, *chosen.Hash) <= kSamePictureBits) {
                why += " and " + std::string(SourceName(other.Source));
                // One confirming source is named, the first in the list, even when more agree.
                break;
            }
        return why;
    }
    return "best match, unsure";
}

}  // namespace sleevit
