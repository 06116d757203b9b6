// How names are matched and candidates ranked: the rules a cover must pass, the evidence that
// makes a choice sure, and the order among the rest.
#include <gtest/gtest.h>

#include "imaging/PerceptualHash.h"
#include "library/LibraryFiles.h"
#include "library/Ranking.h"
#include "library/TextMatch.h"

namespace sleevit::test {
namespace {

// A row of 1.0 and 1.01 asks for a full match, 0.0 and 0.5 for a poor one, and 0.5 and 0.8 for a
// partial one, where one name holds the other and more.
TEST(RankingTest, NamesMatchAsAPersonReadsThem) {
    struct Row {
        const char* a;
        const char* b;
        double atLeast;
        // The upper bound is exclusive, so a full match needs 1.01 here: with 1.0 a similarity of
        // exactly 1.0 would fail.
        double below;
    };
    const Row rows[] = {
        {"The Beatles", "beatles", 1.0, 1.01},
        {"Beyoncé", "BEYONCE", 1.0, 1.01},
        {"Rumours (Super Deluxe)", "Rumours", 1.0, 1.01},
        {"Abbey Road [2019 Remaster]", "Abbey Road", 1.0, 1.01},
        {"Tusk - Single", "Tusk", 1.0, 1.01},
        {"Live (In Berlin)", "Live", 0.0, 0.5},  // a bracket that names no edition stays
        {"Don’t Stop", "Don't Stop", 1.0, 1.01},
        {"Motörhead", "Motorhead", 1.0, 1.01},
        {"Discovery", "Homework", 0.0, 0.5},
        {"Fleetwood Mac", "Fleetwood Mac & Friends", 0.5, 0.8},
    };
    for (const Row& row : rows) {
        const double similarity = NameSimilarity(row.a, row.b);
        EXPECT_GE(similarity, row.atLeast) << row.a << " / " << row.b;
        EXPECT_LT(similarity, row.below) << row.a << " / " << row.b;
    }
    // The bracketed edition does not count against the title. In the next call the titles are
    // equal but the artists are not, so a perfect title cannot make up for the wrong artist.
    EXPECT_TRUE(MatchNames("Rumours", "Fleetwood Mac", false, "Rumours (Deluxe)", "Fleetwood Mac").Passes);
    EXPECT_FALSE(MatchNames("Rumours", "Fleetwood Mac", false, "Rumours", "Rumours Tribute Band").Passes);
    // A compilation matches a release of many artists, and not one of an artist by name alone.
    EXPECT_TRUE(
        MatchNames("Hits of the 90s", "Various Artists", true, "Hits of the 90s", "Various Artists").Passes);
    EXPECT_FALSE(MatchNames("Hits", "Various Artists", true, "Hitz", "Some Band").Passes);
}

// Builds a candidate whose picture facts are filled in and whose names match fully. Match is the
// same for all, so differences in rank come from the source, size, hash and flags a test sets.
Candidate Online(CandidateSource source, int width, int height, uint64_t hash) {
    Candidate candidate;
    candidate.Source = source;
    PictureFacts facts;
    facts.Kind = PictureKind::Jpeg;
    facts.Width = width;
    facts.Height = height;
    candidate.Info = facts;
    candidate.Hash = hash;
    candidate.Match = 1.0;
    return candidate;
}

TEST(RankingTest, ACoverMustBeLargeSquareAndNoSmallerThanTheOneItReplaces) {
    struct Row {
        const char* name;
        Candidate candidate;
        // Shorter side of the cover to be replaced, or 0 where there is none to compare with.
        int atLeastEdge;
        // Finding "" succeeds in any string, so for an eligible row the search proves nothing. The
        // comparison with Eligible() is what checks it.
        const char* rejected;  // part of the reason, or "" for an eligible one
    };
    Candidate unreadable = Online(CandidateSource::Deezer, 1000, 1000, 1);
    // Width and height stay at 1000, so the rejection can come only from the missing hash and not
    // from the size.
    unreadable.Hash.reset();
    // The rows close in on the limits: 499 misses the minimum of 500 by one pixel, and a ratio of
    // 0.92 still counts as square while 0.8 does not.
    const Row rows[] = {
        {"eligible", Online(CandidateSource::Deezer, 1000, 1000, 1), 0, ""},
        {"nearly square", Online(CandidateSource::Deezer, 1000, 920, 1), 0, ""},
        {"too small", Online(CandidateSource::Deezer, 499, 499, 1), 0, "shorter side below 500"},
        {"not square", Online(CandidateSource::Deezer, 1000, 800, 1), 0, "not square"},
        {"smaller than the cover now", Online(CandidateSource::Deezer, 600, 600, 1), 700,
         "smaller than the current cover"},
        {"unreadable", unreadable, 0, "no readable picture"},
    };
    for (const Row& row : rows) {
        std::vector<Candidate> candidates{row.candidate};
        ApplyRules(candidates, {500, row.atLeastEdge});
        EXPECT_NE(candidates[0].Rejected.find(row.rejected), std::string::npos)
            << row.name << ": " << candidates[0].Rejected;
        EXPECT_EQ(candidates[0].Eligible(), std::string(row.rejected).empty()) << row.name;
    }
}

TEST(RankingTest, EvidenceOutranksSizeAndMakesTheChoiceSure) {
    // Two sources showing the same picture agree; a third, at exactly 1000 pixels,
    // stands alone.
    const uint64_t picture = 0x0F0F'F0F0'3C3C'C3C3ull;
    // The XOR with 0x7 flips three bits, a distance of 3 that still means the same picture. The
    // complement flips all 64, the greatest distance there is.
    std::vector<Candidate> candidates{Online(CandidateSource::CoverArtArchive, 1100, 1100, picture),
                                      Online(CandidateSource::Deezer, 600, 600, picture ^ 0x7),
                                      Online(CandidateSource::ITunes, 1000, 1000, ~picture)};
    ApplyRules(candidates, {500, 0});
    FindAgreement(candidates);
    ScoreCandidates(candidates);
    EXPECT_TRUE(candidates[0].Agreed);
    EXPECT_TRUE(candidates[1].Agreed);
    EXPECT_FALSE(candidates[2].Agreed);
    // The result is an optional index into the vector, so it is asserted before use. 1100 is 100
    // pixels away from 1000 and 600 is 400 away.
    const auto best = BestCandidate(candidates);
    ASSERT_TRUE(best);
    // Of the two that agree, the one closer to 1000 pixels.
    EXPECT_EQ(*best, 0u);
    EXPECT_TRUE(IsSure(candidates[*best]));
    EXPECT_EQ(WhyChosen(candidates[*best], candidates), "agreed by coverartarchive and deezer");

    // The exact release beats agreement; alone, an online candidate is unsure.
    candidates[2].Exact = true;
    // The scores were computed before Exact changed and must be computed again. The agreement
    // still stands, as no hash changed.
    ScoreCandidates(candidates);
    EXPECT_EQ(*BestCandidate(candidates), 2u);
    std::vector<Candidate> alone{Online(CandidateSource::Deezer, 1000, 1000, picture)};
    ApplyRules(alone, {500, 0});
    FindAgreement(alone);
    ScoreCandidates(alone);
    EXPECT_FALSE(IsSure(alone[0]));
}

TEST(RankingTest, TheDifferenceHashSeesThePictureNotItsSizeOrCompression) {
    TempDir dir;
    WriteFileBytes(dir / "large.jpg", JpegPicture(1200, 1200, 7));
    WriteFileBytes(dir / "small.jpg", JpegPicture(500, 500, 7));
    WriteFileBytes(dir / "other.jpg", JpegPicture(1200, 1200, 8));
    const uint64_t large = DifferenceHashOfFile(dir / "large.jpg");
    // The same picture argument, 7, at two sizes must stay within the limit, while picture 8 must
    // lie beyond three times that limit. The gap keeps the limit from being a close call.
    EXPECT_LE(HashDistance(large, DifferenceHashOfFile(dir / "small.jpg")), kSamePictureBits);
    EXPECT_GT(HashDistance(large, DifferenceHashOfFile(dir / "other.jpg")), 3 * kSamePictureBits);
}

}  // namespace
}  // namespace sleevit::test
