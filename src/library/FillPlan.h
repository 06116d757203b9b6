#pragma once
// The plan of a fill: per album of a scan, what would be done (fill, unsure, skip), with its
// candidates, their scores and the chosen one. A plan is data before it is action: the command
// line prints it (--dry-run, --json) or applies it, the window shows it, lets the user choose
// another candidate, and applies it; the tests check it.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "library/Album.h"
#include "library/Candidate.h"
#include "library/OnlineCovers.h"
#include "library/Scan.h"

namespace sleevit {

enum class PlanAction {
    Fill,    // the chosen candidate goes into the album's files
    Unsure,  // a candidate was found, but nothing shows it is the album's: left for the user
    Skip,    // nothing to do, or nothing found
};

// "fill", "unsure", "skip".
std::string_view ActionName(PlanAction action);

struct AlbumPlan {
    // The album's position in the scan.
    std::size_t Album = 0;
    PlanAction Action = PlanAction::Skip;
    // The chosen candidate; set for Fill, and for Unsure the best one.
    std::optional<std::size_t> Chosen;
    std::vector<Candidate> Candidates;
    // Why the candidate was chosen, or why the album is skipped or unsure.
    std::string Why;
};

struct PlanOptions {
    int MinEdge = kDefaultMinEdge;
    // Also the albums whose cover is small, differs between files or is not player-safe.
    bool Force = false;
    // Unsure albums are filled with their best candidate.
    bool AcceptUnsure = false;
    // Where covers are looked for, cheapest first. The embedded cover of a partial album is always
    // looked at; CoverArtArchive stands for MusicBrainz with the archive, also for exact releases.
    std::vector<CandidateSource> Sources{CandidateSource::Folder, CandidateSource::CoverArtArchive,
                                         CandidateSource::Deezer};
    // The plan's own folder: embedded covers are saved there as pictures of their own.
    std::filesystem::path CandidateFolder;
    // Albums planned side by side.
    std::size_t Workers = 8;
};

struct FillPlan {
    // One per album of the scan, in its order.
    std::vector<AlbumPlan> Albums;
    // A stop request ended the planning; albums not planned are skipped with that reason.
    bool Stopped = false;
};

// Plans every album of the scan. `online` may be null (no online source is asked). `onPlanned`
// runs for each album once planned, from the planning threads, one call at a time. A stop request
// ends the planning between albums and ends requests under way.
FillPlan PlanFill(const ScanResult& scan, const PlanOptions& options, OnlineCovers* online,
                  const std::function<void(const AlbumPlan&)>& onPlanned = {}, std::stop_token stop = {});

// The user's choice of another candidate: the album is filled with it.
void ChooseCandidate(AlbumPlan& plan, std::size_t candidate);

// Whether albums in this state are filled (Force: also those whose cover is replaced).
bool IsFilled(AlbumState state, bool force);

}  // namespace sleevit
