#pragma once
// The scan of a collection: its folders walked, every MP3 file read with the quick bounded reader
// on worker threads, the files grouped into albums, and each album's covers and state found. The
// window shows albums as they are found and can stop the scan between folders; the command line
// prints the result.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "imaging/PlayerSafePicture.h"
#include "library/Album.h"
#include "platform/Streams.h"

namespace sleevit {

// The smallest longest edge of a good cover, unless the user says otherwise.
constexpr int kDefaultMinEdge = 500;

// The keys of the player-safe check's findings for a file, open and read from its start; raises
// when the file cannot be checked.
using FileCheck = std::function<std::vector<std::string>(TStream& file)>;

// The player-safe check within `limits` (its findings' keys: "progressive-jpeg", ...).
FileCheck PlayerSafeFileCheck(const PlayerSafeLimits& limits);

struct ScanOptions {
    std::vector<std::filesystem::path> Folders;
    int MinEdge = kDefaultMinEdge;
    // Without one, no album is found not player-safe.
    FileCheck PlayerSafeCheck;
    // Files read side by side.
    std::size_t Workers = 4;
};

struct ScanCallbacks {
    // Each album once it is complete, in the order of its folder.
    std::function<void(const Album&)> AlbumFound;
    // After each group of folders: files read (or failed) so far, of how many.
    std::function<void(std::size_t read, std::size_t total)> FilesRead;
};

// Every callback runs on the calling thread. A stop request ends the scan between two groups of
// sibling folders; the albums found until then are whole and their states right.
ScanResult ScanCollection(const ScanOptions& options, const ScanCallbacks& callbacks = {},
                          std::stop_token stop = {});

// An album's state from its files' covers and findings (see AlbumState); the first that holds of
// missing, folder-only, partial, differs, small, not-player-safe, else ok.
AlbumState DecideState(const Album& album, int minEdge);

}  // namespace sleevit
