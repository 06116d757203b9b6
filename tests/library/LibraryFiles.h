#pragma once
// MP3 files and pictures for the library tests: tags with the frames library work reads, real
// JPEG pictures of any size that tell apart by their content, and folders laid out like
// collections.
#include <filesystem>
#include <string>
#include <vector>

#include "library/Scan.h"
#include "support/TestFiles.h"

namespace sleevit::test {

struct Track {
    std::string artist;
    std::string album;
    std::string albumArtist;
    std::string disc;
    bool compilation = false;
    std::string musicBrainzAlbumId;
    std::string barcode;
    // Embedded as the front cover when not empty.
    Bytes frontCover;
    // Without any, the file has no ID3v2 tag.
    bool tagged = true;
};

// A file without any tag.
Track Untagged();

// An ID3v2.3 tag with the track's frames, then some audio.
Bytes Mp3File(const Track& track);
void WriteMp3(const std::filesystem::path& file, const Track& track);

// The scan of these folders, with the default options.
ScanResult ScanFolders(const std::vector<std::filesystem::path>& folders, const ScanCallbacks& callbacks = {},
                       std::stop_token stop = {});

// A real baseline JPEG picture; pictures of different `pattern` look different to the
// difference hash, the same pattern at different sizes looks the same.
Bytes JpegPicture(int width, int height, int pattern = 0);
// The same picture as a progressive JPEG.
Bytes ProgressiveJpeg(int width, int height, int pattern = 0);

}  // namespace sleevit::test
