/*
 * Turns folders into albums with covers, findings and a state. Scanner walks the folders, then
 * takes them one group of siblings at a time, so that discs lying side by side reach GroupAlbums
 * together. Within a group the worker pool reads the files into separate slots; all that follows,
 * from sorting out failures to the callbacks, runs on the calling thread, which alone touches the
 * result, the used keys and the counters. For each album the covers and findings must be complete
 * before DecideState looks at them.
 */
#include "library/Scan.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "embed/TagCheck.h"
#include "library/AlbumGrouping.h"
#include "library/CollectionWalk.h"
#include "platform/Text.h"
#include "platform/UnicodeFileUtils.h"
#include "platform/WorkerPool.h"

namespace sleevit {
namespace fs = std::filesystem;

namespace {

// A cover picture beside the files larger than this is no cover and is not read.
constexpr std::uintmax_t kMaxCoverImageBytes = 64u << 20;

// A picture as the scan saw it: by its bytes, its header and its size.
struct SeenPicture {
    ContentHash Hash{};
    std::optional<PictureFacts> Info;
    int64_t Bytes = 0;
};

SeenPicture See(std::span<const uint8_t> bytes) {
    return {HashOf(bytes), ReadPictureInfo(bytes), static_cast<int64_t>(bytes.size())};
}

// What a worker leaves for one file. A text in Error means the rest may be half filled and is not
// used for an album.
struct FileRead {
    TrackFile File;
    std::optional<SeenPicture> FrontCover;
    std::string Error;
};

// The file is opened once for its album texts, its front cover and the player-safe check.
FileRead ReadTrack(const fs::path& path, const FileCheck& check) {
    FileRead read;
    read.File.Path = path;
    try {
        TUnicodeFileStream file(WidePath(path.string()), fmOpenRead | fmShareDenyNone);
        read.File.Tags = ReadAlbumTags(file, [&read](const TagPicture& picture) {
            // The first front cover is the one players show.
            if (picture.Type != kFrontCoverType || read.FrontCover) return;
            // Only the hash, the header facts and the size are kept, so the scan does not hold the
            // pictures of a whole group in memory.
            read.FrontCover = See(picture.Data());
        });
        if (read.FrontCover) read.File.FrontCover = read.FrontCover->Hash;
        // A check that raises makes the whole file count as unread, even though its tags were
        // read.
        if (check) read.File.Findings = check(file);
    } catch (const std::exception& failure) {
        // Caught here so that one bad file costs its own entry and not the group.
        read.Error = failure.what();
    }
    return read;
}

std::optional<SeenPicture> SeeImageFile(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    // A file of exactly 64 MiB is still read. A picture that cannot be measured or opened gives no
    // value, and CompleteCovers then drops it.
    if (error || size > kMaxCoverImageBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return See(bytes);
}

// The path is that of the first file found with this picture; CompleteCovers does the counting in
// InFiles.
AlbumCover EmbeddedCover(const fs::path& file, const SeenPicture& picture) {
    AlbumCover cover;
    cover.Origin = CoverOrigin::Embedded;
    cover.Path = file;
    cover.Info = picture.Info;
    cover.Bytes = picture.Bytes;
    cover.Hash = picture.Hash;
    return cover;
}

// The album's embedded covers from what was read of its files, most carried first, then its
// cover pictures beside the files with their details.
void CompleteCovers(Album& album, const std::map<fs::path, SeenPicture>& frontCovers) {
    // On entry album.Covers must hold only the pictures beside the files, since each path in it is
    // read as an image below. The new list is built apart and replaces it at the end.
    std::vector<AlbumCover> covers;
    for (const TrackFile& file : album.Files) {
        const auto seen = frontCovers.find(file.Path);
        if (seen == frontCovers.end()) continue;
        // Covers are the same when their bytes are: one image encoded twice makes two entries.
        // Files carrying A, B, B end as B in 2 files, then A in 1.
        auto same = std::find_if(covers.begin(), covers.end(),
                                 [&](const AlbumCover& c) { return c.Hash == seen->second.Hash; });
        if (same == covers.end()) same = covers.insert(covers.end(), EmbeddedCover(file.Path, seen->second));
        ++same->InFiles;
    }
    // Stable, so covers carried equally often stay in the order of the files.
    std::stable_sort(covers.begin(), covers.end(),
                     [](const AlbumCover& a, const AlbumCover& b) { return a.InFiles > b.InFiles; });
    for (AlbumCover& image : album.Covers) {
        const auto seen = SeeImageFile(image.Path);
        // An image that cannot be read leaves the album's list and so cannot make it folder-only.
        if (!seen) continue;
        image.Hash = seen->Hash;
        image.Info = seen->Info;
        image.Bytes = seen->Bytes;
        // Counts the files that embed exactly these bytes; a file without a front cover does not
        // compare equal.
        image.InFiles = static_cast<std::size_t>(
            std::count_if(album.Files.begin(), album.Files.end(),
                          [&](const TrackFile& f) { return f.FrontCover == seen->Hash; }));
        covers.push_back(std::move(image));
    }
    album.Covers = std::move(covers);
}

// The set removes repeats and sorts, so the findings do not depend on the order of the files.
void CollectFindings(Album& album) {
    std::set<std::string> findings;
    for (const TrackFile& file : album.Files) findings.insert(file.Findings.begin(), file.Findings.end());
    album.Findings.assign(findings.begin(), findings.end());
}

// Folders that share a parent, in the order of their first folder.
std::vector<std::vector<const CollectionFolder*>> SiblingGroups(
    const std::vector<CollectionFolder>& folders) {
    // The groups point into `folders`, which must outlive them and not be resized.
    std::vector<std::vector<const CollectionFolder*>> groups;
    std::map<fs::path, size_t> groupOf;
    for (const CollectionFolder& folder : folders) {
        // groups.size() is the index the new group will get, and is ignored if the parent is
        // known. A/CD1, B/X, A/CD2 become the groups A/CD1 with A/CD2, and B/X.
        auto [at, added] = groupOf.try_emplace(folder.Folder.parent_path(), groups.size());
        if (added) groups.emplace_back();
        groups[at->second].push_back(&folder);
    }
    return groups;
}

// Good for one run: the counters and keys are not reset, and Run moves the result out.
class Scanner {
public:
    // Zero workers count as one, since subtracting from an unsigned zero would wrap to a huge
    // number. Four workers give the pool 3.
    Scanner(const ScanOptions& options, const ScanCallbacks& callbacks)
        : options_(options), callbacks_(callbacks), pool_(std::max<std::size_t>(options.Workers, 1) - 1) {}

    ScanResult Run(std::stop_token stop) {
        const std::vector<CollectionFolder> folders = WalkCollection(options_.Folders, stop);
        std::map<fs::path, const CollectionFolder*> byPath;
        for (const CollectionFolder& folder : folders) {
            byPath[folder.Folder] = &folder;
            // Counted before any file is read, so that the first progress report already knows the
            // total.
            total_ += folder.Mp3Files.size();
        }
        for (const auto& group : SiblingGroups(folders)) {
            // Asked between groups only: a group once begun is finished, which keeps its albums
            // whole.
            if (stop.stop_requested()) {
                result_.Stopped = true;
                break;
            }
            // The parent may lie outside what the walk returned; GroupAlbums then gets a null
            // pointer.
            const auto parent = byPath.find(group.front()->Folder.parent_path());
            ScanGroup(group, parent == byPath.end() ? nullptr : parent->second);
        }
        return std::move(result_);
    }

private:
    void ScanGroup(const std::vector<const CollectionFolder*>& group, const CollectionFolder* parent) {
        // One flat list over all folders of the group, so the workers share the files of small and
        // large folders alike. Its order, folder by folder, is what the loop below relies on.
        std::vector<const fs::path*> files;
        for (const CollectionFolder* folder : group)
            for (const fs::path& file : folder->Mp3Files) files.push_back(&file);
        std::vector<FileRead> reads(files.size());
        // Each index writes its own slot of a vector that does not grow, so no lock is needed.
        pool_.Run(files.size(),
                  [&](std::size_t i) { reads[i] = ReadTrack(*files[i], options_.PlayerSafeCheck); });

        std::vector<ReadFolder> readFolders;
        std::map<fs::path, SeenPicture> frontCovers;
        size_t next = 0;
        for (const CollectionFolder* folder : group) {
            ReadFolder& read = readFolders.emplace_back();
            read.Folder = *folder;
            for (size_t i = 0; i < folder->Mp3Files.size(); ++i) {
                // `next` must advance for failed files too, or later files would land in the wrong
                // folder. With folders of 3 and 2 files, the second starts at slot 3.
                FileRead& file = reads[next++];
                if (!file.Error.empty()) {
                    result_.Unread.push_back({file.File.Path, std::move(file.Error)});
                    continue;
                }
                // Must come before the next line, which moves the path away with the file.
                if (file.FrontCover) frontCovers[file.File.Path] = *file.FrontCover;
                read.Files.push_back(std::move(file.File));
            }
        }
        for (Album& album : GroupAlbums(readFolders, parent)) {
            CompleteCovers(album, frontCovers);
            CollectFindings(album);
            album.State = DecideState(album, options_.MinEdge);
            // Done before the album is stored and reported, so the callback sees the final key.
            MakeKeyUnique(album);
            result_.Albums.push_back(std::move(album));
            // The reference points into a vector that still grows; a callback that needs the album
            // later must copy it.
            if (callbacks_.AlbumFound) callbacks_.AlbumFound(result_.Albums.back());
        }
        read_ += files.size();
        if (callbacks_.FilesRead) callbacks_.FilesRead(read_, total_);
    }

    // Files in a folder and discs joined from its subfolders can both make an album of that
    // folder with that name.
    void MakeKeyUnique(Album& album) {
        // The insertion both tests and reserves a key. Three albums with key K become K, K (2) and
        // K (3).
        const std::string key = album.Key;
        for (int n = 2; !keys_.insert(album.Key).second; ++n)
            album.Key = key + " (" + std::to_string(n) + ")";
    }

    // Held by reference, so the options and callbacks must outlive the scanner.
    const ScanOptions& options_;
    const ScanCallbacks& callbacks_;
    WorkerPool pool_;
    ScanResult result_;
    std::set<std::string> keys_;
    std::size_t read_ = 0;
    std::size_t total_ = 0;
};

}  // namespace

std::string_view StateName(AlbumState state) {
    switch (state) {
        case AlbumState::Ok:
            return "ok";
        case AlbumState::Missing:
            return "missing";
        case AlbumState::Partial:
            return "partial";
        case AlbumState::Differs:
            return "differs";
        case AlbumState::Small:
            return "small";
        case AlbumState::NotPlayerSafe:
            return "not-player-safe";
        case AlbumState::FolderOnly:
            return "folder-only";
    }
    return "ok";
}

ScanResult ScanCollection(const ScanOptions& options, const ScanCallbacks& callbacks, std::stop_token stop) {
    return Scanner(options, callbacks).Run(stop);
}

ScanSummary ScanResult::Summary() const {
    ScanSummary summary;
    summary.Albums = Albums.size();
    for (const Album& album : Albums) {
        summary.Files += album.Files.size();
        // The counter's index is the state's position in kAlbumStates, so each state an album can
        // have must be listed there.
        ++summary.ByState[static_cast<size_t>(
            std::find(kAlbumStates.begin(), kAlbumStates.end(), album.State) - kAlbumStates.begin())];
    }
    return summary;
}

FileCheck PlayerSafeFileCheck(const PlayerSafeLimits& limits) {
    // The limits are copied into the function, which may outlive the caller's own.
    return [limits](TStream& file) {
        std::vector<std::string> keys;
        for (const Finding& finding : CheckTag(file, limits)) keys.emplace_back(finding.Key());
        return keys;
    };
}

// Expects the covers as CompleteCovers leaves them, with one embedded entry for each distinct
// picture. The order of the checks decides when several hold: with 9 of 10 files covered by two
// different pictures, the album is partial, not differing.
AlbumState DecideState(const Album& album, int minEdge) {
    const auto withCover = static_cast<std::size_t>(std::count_if(
        album.Files.begin(), album.Files.end(), [](const TrackFile& f) { return f.FrontCover.has_value(); }));
    const bool folderImage = std::any_of(album.Covers.begin(), album.Covers.end(),
                                         [](const AlbumCover& c) { return c.Origin == CoverOrigin::Folder; });
    // An album without files also ends here.
    if (withCover == 0) return folderImage ? AlbumState::FolderOnly : AlbumState::Missing;
    if (withCover < album.Files.size()) return AlbumState::Partial;
    const auto embedded = std::count_if(album.Covers.begin(), album.Covers.end(), [](const AlbumCover& c) {
        return c.Origin == CoverOrigin::Embedded;
    });
    if (embedded > 1) return AlbumState::Differs;
    // The largest cover counts, folder images included: an embedded one of 300 pixels beside a
    // folder image of 1000 is not small at a minimum of 500.
    int best = 0;
    for (const AlbumCover& cover : album.Covers) best = std::max(best, cover.LongestEdge());
    if (best < minEdge) return AlbumState::Small;
    if (!album.Findings.empty()) return AlbumState::NotPlayerSafe;
    return AlbumState::Ok;
}

}  // namespace sleevit
