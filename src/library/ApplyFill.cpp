/*
 * Turns a fill plan into one run of saves. A first pass prepares each chosen album's picture and
 * lists the files that still need it, with the album's index in the work list as their group
 * number. RunSaves then calls the edit for each file and hands back outcomes, both of which find
 * their album through that number. The work list must therefore keep its order once the run
 * starts.
 */
#include "library/ApplyFill.h"

#include <optional>

#include "library/ContentHash.h"
#include "readers/AlbumTags.h"

namespace sleevit {
namespace {

// An album of the run: its picture, ready before its first file, and its files' place in the run.
struct AlbumWork {
    // An index into the outcome's albums, since references to them may not survive the vector's
    // growth.
    std::size_t Outcome = 0;
    std::optional<EmbeddablePicture> Picture;
    std::string Error;
    std::size_t End = 0;
};

EmbeddablePicture PictureToEmbed(const std::filesystem::path& file,
                                 const std::optional<PlayerSafeLimits>& playerSafe) {
    EmbeddablePicture picture = ReadEmbeddablePicture(file.string());
    if (!playerSafe) return picture;
    return {"image/jpeg", MakePlayerSafe(picture.Bytes, *playerSafe, file.string()).Bytes};
}

}  // namespace

FillOutcome ApplyFill(const ScanResult& scan, const FillPlan& plan, SaveRunRequest request,
                      const std::optional<PlayerSafeLimits>& playerSafe,
                      const std::function<void(const FileOutcome&)>& onFile,
                      const std::function<void(const AlbumFilled&)>& onAlbum, std::stop_token stop) {
    FillOutcome outcome;
    std::vector<AlbumWork> work;
    request.Files.clear();
    request.Groups.clear();
    for (const AlbumPlan& albumPlan : plan.Albums) {
        if (albumPlan.Action != PlanAction::Fill || !albumPlan.Chosen) continue;
        AlbumWork album;
        album.Outcome = outcome.Albums.size();
        AlbumFilled& filled = outcome.Albums.emplace_back();
        filled.Album = albumPlan.Album;
        try {
            album.Picture = PictureToEmbed(albumPlan.Candidates[*albumPlan.Chosen].Picture, playerSafe);
        } catch (const std::exception& failure) {
            album.Error = failure.what();
        }
        // Hashes the bytes to be embedded, after any player-safe conversion. Without a picture it
        // stays empty, and the check below must test for that first: a file without a cover would
        // otherwise compare equal and count as unchanged instead of failing.
        const auto chosen = album.Picture ? std::optional(HashOf(album.Picture->Bytes)) : std::nullopt;
        const std::size_t first = request.Files.size();
        for (const TrackFile& file : scan.Albums[albumPlan.Album].Files) {
            // A file that carries the picture already needs no save: a second run writes nothing.
            if (chosen && file.FrontCover == chosen) {
                ++filled.Unchanged;
                continue;
            }
            request.Files.push_back(file.Path.string());
            request.Groups.push_back(work.size());
        }
        album.End = request.Files.size();
        // With no file to save, no outcome would ever arrive to complete the album, so it is
        // completed here and kept out of the work list.
        if (album.End == first) {
            filled.Done = true;
            if (onAlbum) onAlbum(filled);
            continue;
        }
        work.push_back(std::move(album));
    }

    Ttagimager imager;
    const FrameStyle style = playerSafe ? FrameStyle::PlayerSafe : FrameStyle::Standard;
    const FileEdit edit = [&](std::size_t index, const std::string& file, const std::function<void()>& read) {
        const AlbumWork& album = work[request.Groups[index]];
        // A picture that cannot be used fails each file of its album, and no file is touched.
        if (!album.Picture) throw Exception(album.Error);
        try {
            imager.OpenFile(file);
            read();
            PendingSave save = imager.BeginAddPicture(*album.Picture, kFrontCoverType, style);
            imager.CloseFile();
            return save;
        } catch (...) {
            // The one imager serves every file, so it is closed on failure too before the next is
            // opened.
            imager.CloseFile();
            throw;
        }
    };
    const JobSummary summary = RunSaves(
        request, edit,
        [&](const FileOutcome& file) {
            AlbumWork& album = work[request.Groups[file.Index]];
            AlbumFilled& filled = outcome.Albums[album.Outcome];
            // The edit never skips a file, so an outcome without an error means it was written.
            file.Error ? ++filled.Failed : ++filled.Written;
            if (onFile) onFile(file);
            // Outcomes come in list order, so the last index completes the album: with albums of 3
            // and 2 files the ends are 3 and 5, reached at indexes 2 and 4. If the run ends
            // earlier, Done stays false.
            if (file.Index + 1 != album.End) return;
            // The album is done; its picture is let go.
            album.Picture.reset();
            filled.Done = true;
            if (onAlbum) onAlbum(filled);
        },
        stop);
    outcome.Written = summary.Processed;
    outcome.Failed = summary.Failed;
    outcome.Stopped = summary.StopRequested;
    return outcome;
}

}  // namespace sleevit
