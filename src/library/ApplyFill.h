#pragma once
// A fill plan carried out: each album's chosen picture read (and prepared) once and embedded as
// the front cover of every file of the album that does not carry it yet, through the run of
// saves with its journal. Albums go one after the other; a stop request ends the run between
// albums, so every file is either old or new and every album either whole or untouched.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "embed/TagImager.h"
#include "imaging/PlayerSafePicture.h"
#include "jobs/ProcessingJob.h"
#include "library/FillPlan.h"

namespace sleevit {

struct AlbumFilled {
    // The album's position in the scan.
    std::size_t Album = 0;
    std::size_t Written = 0;
    std::size_t Failed = 0;
    // Files that carry the chosen picture already and were left alone.
    std::size_t Unchanged = 0;
    // The run reached the album and completed it; false after a stop request came first.
    bool Done = false;
};

struct FillOutcome {
    // One per album the plan fills, in the plan's order.
    std::vector<AlbumFilled> Albums;
    std::size_t Written = 0;
    std::size_t Failed = 0;
    // A stop request ended the run between albums.
    bool Stopped = false;
};

// Carries out the albums of the plan whose action is Fill. `request` gives the journal, the
// chunk limits and the probe (its files and groups are the plan's). With `playerSafe`, each chosen
// picture is made player-safe (once per album) and embedded in player-safe frames; the picture
// file itself, a folder image too, stays as it is. A picture that cannot be read (or made
// player-safe) fails every file of its album, naming the picture. `onFile` sees every file's
// outcome (a failure's message names the file), `onAlbum` each album once it is done (an album
// with no file to write at once, the others as the run completes them).
FillOutcome ApplyFill(const ScanResult& scan, const FillPlan& plan, SaveRunRequest request,
                      const std::optional<PlayerSafeLimits>& playerSafe,
                      const std::function<void(const FileOutcome&)>& onFile = {},
                      const std::function<void(const AlbumFilled&)>& onAlbum = {}, std::stop_token stop = {});

}  // namespace sleevit
