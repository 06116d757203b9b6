#pragma once
// An album of a collection as library work sees it: its files, the covers it has (embedded and
// beside its files) and its state. Plain data, shared by the scan, the plan and the window.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/PictureInfo.h"
#include "library/ContentHash.h"
#include "readers/AlbumTags.h"

namespace sleevit {

enum class AlbumState {
    Ok,
    Missing,        // no file has a front cover, and no cover picture stands beside them
    Partial,        // some files have a front cover, some not
    Differs,        // the files carry different front covers
    Small,          // the best cover is smaller than the minimum edge
    NotPlayerSafe,  // some file fails the player-safe check
    FolderOnly,     // a cover picture stands beside the files, none of which has a front cover
};

inline constexpr std::array<AlbumState, 7> kAlbumStates{
    AlbumState::Ok,    AlbumState::Missing,       AlbumState::Partial,   AlbumState::Differs,
    AlbumState::Small, AlbumState::NotPlayerSafe, AlbumState::FolderOnly};

// "ok", "missing", "partial", "differs", "small", "not-player-safe", "folder-only".
std::string_view StateName(AlbumState state);

enum class CoverOrigin { Embedded, Folder };

// One distinct picture among an album's covers.
struct AlbumCover {
    CoverOrigin Origin = CoverOrigin::Embedded;
    // The picture file beside the files, or the first file that carries the embedded picture.
    std::filesystem::path Path;
    // Nothing when the picture is no JPEG or PNG picture whose header can be read.
    std::optional<PictureFacts> Info;
    int64_t Bytes = 0;
    ContentHash Hash{};
    // How many of the album's files carry this picture as their front cover.
    std::size_t InFiles = 0;

    int LongestEdge() const { return Info ? Info->LongestEdge() : 0; }
};

struct TrackFile {
    std::filesystem::path Path;
    AlbumTags Tags;
    // The file's front cover (its first picture of type 3), by its bytes.
    std::optional<ContentHash> FrontCover;
    // The keys of the player-safe check's findings for the file.
    std::vector<std::string> Findings;
};

struct Album {
    // Unique within a scan: the album's folder and its name.
    std::string Key;
    // The album artist, the one artist of all files, or "Various Artists" for a compilation.
    std::string Artist;
    std::string Title;
    std::filesystem::path Folder;
    bool Compilation = false;
    // The release the files name, when they agree on one; empty otherwise.
    std::string MusicBrainzAlbumId;
    std::string Barcode;
    // In path order.
    std::vector<TrackFile> Files;
    // Embedded pictures first, by how many files carry them; then the pictures beside the files.
    std::vector<AlbumCover> Covers;
    AlbumState State = AlbumState::Ok;
    // Every finding key of any file, once, sorted.
    std::vector<std::string> Findings;
};

// A file that could not be read, and why (the message names it).
struct UnreadFile {
    std::filesystem::path Path;
    std::string Error;
};

struct ScanSummary {
    std::size_t Albums = 0;
    std::size_t Files = 0;
    std::array<std::size_t, kAlbumStates.size()> ByState{};
};

struct ScanResult {
    std::vector<Album> Albums;
    std::vector<UnreadFile> Unread;
    // The scan ended early on a stop request; the albums found so far are complete.
    bool Stopped = false;

    ScanSummary Summary() const;
};

}  // namespace sleevit
