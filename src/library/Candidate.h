#pragma once
// A picture that could become an album's front cover, and what the ranking knows of it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "imaging/PictureInfo.h"

namespace sleevit {

// Where a candidate comes from, cheapest first.
enum class CandidateSource {
    Embedded,         // the cover some of the album's files carry already
    Folder,           // a cover picture beside the files
    CoverArtArchive,  // MusicBrainz's release with its front cover from the Cover Art Archive
    Deezer,
    ITunes,
};

// "embedded", "folder", "coverartarchive", "deezer", "itunes".
std::string_view SourceName(CandidateSource source);

struct Candidate {
    CandidateSource Source = CandidateSource::Folder;
    // The picture beside the files, or the file whose embedded cover it is; empty for one found
    // online.
    std::filesystem::path Path;
    // Where an online candidate was found.
    std::string Url;
    // How its source names it ("Rumours - Fleetwood Mac"); empty for a local one.
    std::string Title;
    // The picture as a file of its own, ready to be embedded (for a local picture beside the files,
    // that file itself).
    std::filesystem::path Picture;
    std::optional<PictureFacts> Info;
    int64_t Bytes = 0;
    // The 64-bit difference hash of the picture; nothing when it could not be decoded.
    std::optional<uint64_t> Hash;
    // The release the files name, by its MusicBrainz id or its barcode.
    bool Exact = false;
    // How well its album and artist match the album's, 0 to 1; 1 for a local picture.
    double Match = 1.0;
    // A candidate of another online source shows the same picture.
    bool Agreed = false;
    // Why it cannot be chosen; empty when it can.
    std::string Rejected;
    int Score = 0;

    bool Eligible() const { return Rejected.empty(); }
    int Width() const { return Info ? Info->Width : 0; }
    int Height() const { return Info ? Info->Height : 0; }
};

}  // namespace sleevit
