#pragma once
// The front covers MP3 files already hold, as the file list's Cover column shows them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "window/PreviewPicture.h"

namespace sleevit {

// The side of a thumbnail in pixels: the Cover columns draw it at half that on an ordinary
// screen and whole on one of twice the density.
constexpr int kThumbnailPixels = 48;

struct EmbeddedCover {
    std::vector<uint8_t> Bytes;
    std::string MIMEType;
};

// The picture of type 3 (front cover) in the file's tag; nothing when it has none. Reads the tag
// and nothing of the audio, and takes no lock: a run saving the file meanwhile never finds it
// locked. Raises when the file cannot be read.
std::optional<EmbeddedCover> ReadFrontCover(const std::string& path);

// What a file's Cover cell shows.
struct CoverCell {
    // False until the file has been read.
    bool Read = false;
    bool Present = false;
    // The thumbnail and the picture's own size; empty when the picture cannot be decoded.
    PreviewPicture Picture;
};

// The file's front cover as its cell shows it; a file that cannot be read shows none.
CoverCell ReadCoverCell(const std::string& path);

}  // namespace sleevit
