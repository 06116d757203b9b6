#pragma once
// The online services and the collection the fill tests work on. The services answer with the
// recorded answers of ../shared/corpus/online, each query as the service would: MusicBrainz with
// the releases of the recorded Fleetwood Mac search whose title (or barcode) the query names,
// Deezer with its recorded album search, whose first album is renamed to the album asked for
// when that is "Rumours" (no recorded answer holds an album both services know).
#include <filesystem>
#include <string>

#include "search/OnlineStandIn.h"
#include "support/TestFiles.h"

namespace sleevit::test {

// The release the files of "Tusk" name by its MusicBrainz id, and the barcode of a "Rumours" release.
constexpr const char* kTuskRelease = "391b06df-3703-484f-a3ca-e28d4bafc7b9";
constexpr const char* kRumoursBarcode = "075992731324";

class FillStandIn {
public:
    FillStandIn();
    // False when the recorded answers are missing (the test is then skipped).
    bool Ready() const { return ready_; }
    OnlineStandIn& Server() { return server_; }
    std::string BaseUrl() const { return server_.BaseUrl(); }
    // The archive's cover of every release, and Deezer's of the album it renames: one picture at
    // 1200 and at 1000 pixels.
    const Bytes& ArchiveCover() const { return archiveCover_; }
    const Bytes& DeezerCover() const { return deezerCover_; }
    // A settings file pointing the program at the stand-in.
    void WriteSettings(const std::filesystem::path& ini) const;

private:
    bool ready_ = false;
    Bytes archiveCover_;
    Bytes deezerCover_;
    OnlineStandIn server_;
};

// A collection of five albums under `root` (each in "Fleetwood Mac/<album>"):
//   Tusk          2 files naming their release: filled from it (exact)
//   Rumours       3 files: filled by the agreement of MusicBrainz and Deezer
//   Mirage        1 file: only MusicBrainz knows it, so it is unsure
//   Say You Will  2 files and a cover.jpg: filled from the folder image
//   Tango         1 file with its cover: ok, skipped
void MakeCollection(const std::filesystem::path& root);

}  // namespace sleevit::test
