/*
 * Sorts the files of sibling folders into albums. Each folder is first split into pieces by album
 * name; then pieces from different folders are compared pair by pair and merged with a union-find
 * when they look like discs of one album. Each resulting group becomes one album, with its files
 * sorted, its artist and release chosen from the tags and the cover pictures beside it listed.
 * Pieces only point into the caller's folders, which must stay in place until the albums have
 * copied their files.
 */
#include "library/AlbumGrouping.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <numeric>
#include <set>

#include "library/TextMatch.h"
#include "platform/Text.h"

namespace sleevit {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kVariousArtists = "Various Artists";

// The files of one folder that share an album name.
struct Piece {
    const ReadFolder* Folder = nullptr;
    std::string Title;
    // No file of the piece names its album: the title is the folder's name.
    bool Untagged = false;
    // Never empty: PiecesOf adds a file right after it creates a piece, and AlbumArtist reads the
    // first one unchecked.
    std::vector<const TrackFile*> Files;

    bool DiscFolder() const { return IsDiscFolderName(Folder->Folder.Folder.filename().string()); }
    bool DiscNumbered() const {
        // One file without a disc number is enough to rule the whole piece out.
        return std::all_of(Files.begin(), Files.end(),
                           [](const TrackFile* f) { return !f->Tags.Disc.empty(); });
    }
    std::string AlbumArtist() const { return Files.front()->Tags.AlbumArtist; }
};

std::vector<Piece> PiecesOf(const ReadFolder& folder) {
    std::vector<Piece> pieces;
    std::map<std::string, size_t> byName;
    for (const TrackFile& file : folder.Files) {
        const bool untagged = file.Tags.Album.empty();
        // Album names are compared as a user reads them: case and blanks around them do not count.
        const std::string name = untagged ? std::string() : FoldCase(file.Tags.Album);
        // Holds the piece's index, not its address, because the vector may move its elements as it
        // grows. The size taken here is the index the new piece gets below.
        auto [at, added] = byName.try_emplace(name, pieces.size());
        if (added) {
            Piece piece;
            piece.Folder = &folder;
            piece.Untagged = untagged;
            piece.Title = untagged ? folder.Folder.Folder.filename().string() : file.Tags.Album;
            pieces.push_back(std::move(piece));
        }
        pieces[at->second].Files.push_back(&file);
    }
    // A folder of cover pictures without files is no album.
    return pieces;
}

bool SameName(const Piece& a, const Piece& b) {
    return !a.Untagged && !b.Untagged && FoldCase(a.Title) == FoldCase(b.Title);
}

// Two pieces in sibling folders are discs of one album.
bool Join(const Piece& a, const Piece& b) {
    // Pieces of one folder were split because their names differ, so they are never compared as
    // discs.
    if (a.Folder == b.Folder) return false;
    // Disc folder names suffice here, without disc numbers: untagged "CD1" and "CD2" join, while a
    // tagged piece and an untagged one do not.
    if (a.DiscFolder() && b.DiscFolder() && (SameName(a, b) || (a.Untagged && b.Untagged))) return true;
    return SameName(a, b) && a.DiscNumbered() && b.DiscNumbered() &&
           FoldCase(a.AlbumArtist()) == FoldCase(b.AlbumArtist());
}

// Finds the piece that stands for the whole group, the one that is its own parent. Each step also
// points an entry at its grandparent, so later lookups take shorter paths.
size_t Root(std::vector<size_t>& parent, size_t at) {
    while (parent[at] != at) at = parent[at] = parent[parent[at]];
    return at;
}

// The one value every file that has one agrees on; empty when none has it or they disagree.
template <typename Field>
std::string AgreedValue(const std::vector<TrackFile>& files, Field field) {
    // Files without a value do not count against the others: "", "A", "A" gives "A", while "A",
    // "B" gives an empty result.
    std::string agreed;
    for (const TrackFile& file : files) {
        const std::string& value = file.Tags.*field;
        if (value.empty()) continue;
        if (!agreed.empty() && value != agreed) return {};
        agreed = value;
    }
    return agreed;
}

std::set<std::string> DistinctValues(const std::vector<TrackFile>& files, std::string AlbumTags::*field) {
    std::set<std::string> values;
    for (const TrackFile& file : files)
        if (!(file.Tags.*field).empty()) values.insert(file.Tags.*field);
    return values;
}

void NameArtist(Album& album) {
    const auto albumArtists = DistinctValues(album.Files, &AlbumTags::AlbumArtist);
    const auto artists = DistinctValues(album.Files, &AlbumTags::Artist);
    const bool marked = std::any_of(album.Files.begin(), album.Files.end(),
                                    [](const TrackFile& f) { return f.Tags.Compilation; });
    // More than one track artist makes a compilation even when no file is marked as one.
    album.Compilation = marked || artists.size() > 1 ||
                        std::any_of(albumArtists.begin(), albumArtists.end(),
                                    [](const std::string& a) { return IsVariousArtists(a); });
    // A single album artist wins even for a compilation: album artist "X" with tracks by "Y" and
    // "Z" is a compilation named "X". The artist stays empty when no branch applies, as when no
    // file names one.
    if (albumArtists.size() == 1)
        album.Artist = *albumArtists.begin();
    else if (artists.size() == 1 && !album.Compilation)
        album.Artist = *artists.begin();
    else if (album.Compilation)
        album.Artist = kVariousArtists;
}

void AddCoverImages(Album& album, const std::vector<fs::path>& images) {
    for (const fs::path& image : images) {
        AlbumCover cover;
        cover.Origin = CoverOrigin::Folder;
        cover.Path = image;
        album.Covers.push_back(std::move(cover));
    }
}

Album AlbumOf(const std::vector<const Piece*>& pieces, const CollectionFolder* parent) {
    Album album;
    const Piece& first = *pieces.front();
    const bool joined = pieces.size() > 1;
    // Joined discs lie in different folders, so the album takes their parent. Untagged "Live/CD1"
    // and "Live/CD2" give folder "Live" and title "Live", not "CD1".
    album.Folder = joined ? first.Folder->Folder.Folder.parent_path() : first.Folder->Folder.Folder;
    album.Title = joined && first.Untagged ? album.Folder.filename().string() : first.Title;
    std::set<const ReadFolder*> folders;
    for (const Piece* piece : pieces) {
        for (const TrackFile* file : piece->Files) album.Files.push_back(*file);
        // The set keeps a folder's pictures from being added twice if two of its pieces are in the
        // group.
        if (folders.insert(piece->Folder).second) AddCoverImages(album, piece->Folder->Folder.CoverImages);
    }
    // The parent's pictures count only for joined discs; an album in a single folder does not take
    // them.
    if (joined && parent != nullptr) AddCoverImages(album, parent->CoverImages);
    std::sort(album.Files.begin(), album.Files.end(),
              [](const TrackFile& a, const TrackFile& b) { return a.Path < b.Path; });
    NameArtist(album);
    album.MusicBrainzAlbumId = AgreedValue(album.Files, &AlbumTags::MusicBrainzAlbumId);
    album.Barcode = AgreedValue(album.Files, &AlbumTags::Barcode);
    album.Key = album.Folder.string() + "#" + album.Title;
    return album;
}

}  // namespace

bool IsDiscFolderName(std::string_view name) {
    size_t at = 0;
    const auto word = [&](std::string_view prefix) {
        if (name.size() < prefix.size() || !EqualsIgnoreAsciiCase(name.substr(0, prefix.size()), prefix))
            return false;
        at = prefix.size();
        return true;
    };
    if (!word("cd") && !word("disc") && !word("disk") && !word("part")) return false;
    while (at < name.size() && (name[at] == ' ' || name[at] == '_' || name[at] == '-' || name[at] == '.'))
        ++at;
    // Remembers where the digits start, so that "Disco" fails for having none. For "CD1 - Live"
    // the digits run from 2 to 3 and the blank after them is accepted; "CD2b" is refused because a
    // letter follows directly.
    const size_t digits = at;
    while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at]))) ++at;
    // A number must follow, and then nothing or a word apart from it.
    return at > digits && (at == name.size() || !std::isalnum(static_cast<unsigned char>(name[at])));
}

bool IsVariousArtists(std::string_view artist) {
    const std::string folded = FoldCase(artist);
    return folded == "various artists" || folded == "various" || folded == "va" || folded == "v.a.";
}

std::vector<Album> GroupAlbums(const std::vector<ReadFolder>& siblings, const CollectionFolder* parent) {
    std::vector<Piece> pieces;
    for (const ReadFolder& folder : siblings) {
        auto inFolder = PiecesOf(folder);
        std::move(inFolder.begin(), inFolder.end(), std::back_inserter(pieces));
    }
    std::vector<size_t> joinedTo(pieces.size());
    std::iota(joinedTo.begin(), joinedTo.end(), size_t{0});
    // Merging is transitive: a piece joins a group by matching any one member. For three discs, 1
    // and 2 are attached to 0, and the pair 1, 2 then finds the same root and changes nothing.
    for (size_t a = 0; a < pieces.size(); ++a)
        for (size_t b = a + 1; b < pieces.size(); ++b)
            if (Join(pieces[a], pieces[b])) joinedTo[Root(joinedTo, b)] = Root(joinedTo, a);
    // In the order of each album's first piece.
    std::vector<std::vector<const Piece*>> groups;
    // Maps a root to its group's number, given out in piece order: roots 0, 1, 0 make groups {0,
    // 2} and {1}. The pointers stored in the groups are valid because the pieces vector no longer
    // grows.
    std::map<size_t, size_t> groupOf;
    for (size_t i = 0; i < pieces.size(); ++i) {
        auto [at, added] = groupOf.try_emplace(Root(joinedTo, i), groups.size());
        if (added) groups.emplace_back();
        groups[at->second].push_back(&pieces[i]);
    }
    std::vector<Album> albums;
    for (const auto& group : groups) albums.push_back(AlbumOf(group, parent));
    return albums;
}

}  // namespace sleevit
