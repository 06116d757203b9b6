#pragma once
// What library work needs of an MP3 file to group it into an album and to tell what covers it
// carries: a few texts of its ID3v2 tag (artist and album also from its ID3v1 record) and its
// picture frames. Reads through the quick readers' frame walk, never more than the tag and the
// ID3v1 record, and never writes.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "id3v2/frames/APICTag.h"
#include "readers/TagFrames.h"

namespace sleevit {

struct AlbumTags {
    bool HasID3v2 = false;
    // UTF-8, trimmed; empty when the file has none.
    std::string Artist;
    std::string Album;
    std::string AlbumArtist;
    // TPOS as written: "1", "1/2".
    std::string Disc;
    // TCMP set to 1: the tagger marks the file as part of a compilation.
    bool Compilation = false;
    // TXXX "MusicBrainz Album Id": the release the file comes from.
    std::string MusicBrainzAlbumId;
    // TXXX "BARCODE" (or "UPC", "EAN"), any case: the release's barcode.
    std::string Barcode;
};

// One picture frame of the tag (APIC, or PIC in a v2.2 tag).
class TagPicture {
public:
    TagPicture(uint8_t type, std::string mimeType, const TagFrameBody& body, bool v22Layout) noexcept
        : Type(type), MimeType(std::move(mimeType)), body_(body), v22Layout_(v22Layout) {}
    uint8_t Type;
    // The MIME type, or for a v2.2 frame its three-letter image format ("JPG").
    std::string MimeType;
    // The picture's bytes, read from the file now: behind the frame's description.
    std::vector<uint8_t> Data() const;

private:
    const TagFrameBody& body_;
    bool v22Layout_;
};

using PictureVisitor = std::function<void(const TagPicture&)>;

struct AlbumTagsRead {
    AlbumTags Tags;
    // Why the file could not be read (it names the file); empty when it could.
    std::string Error;
};

// The file's album texts; each picture frame is handed to `onPicture` as the walk meets it, so
// that only one picture is held at a time.
AlbumTagsRead ReadAlbumTags(const std::string& fileName, const PictureVisitor& onPicture);
// The same for a file already open, read from its start; raises the stream's read errors.
AlbumTags ReadAlbumTags(TStream& file, const PictureVisitor& onPicture);

}  // namespace sleevit
