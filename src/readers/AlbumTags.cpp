/*
 * Gathers the album-related texts of a music file from its ID3v2 frames, with ID3v1 filling in a
 * missing artist or album, and hands pictures to the caller's visitor. ReadAlbumTags reads the tag
 * header through a small buffer, then VisitTagFrames calls TagReader for the frames, which picks
 * the field by frame id and reads only the beginning of the body. A picture is passed on with just
 * its type and MIME type; its data is read when Data is called, which parses the frame's head
 * again.
 */
#include "readers/AlbumTags.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/ByteReader.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "platform/UnicodeFileUtils.h"
#include "readers/BufferedReadStream.h"
#include "readers/ID3v1.h"
#include "readers/ReaderSupport.h"

namespace sleevit {
namespace {

// Texts library work reads are short; a longer frame is cut here.
constexpr size_t kTextBytes = 1024;
// Enough of a picture frame for its encoding, MIME type and picture type.
constexpr size_t kPictureHeadBytes = 256;
// The file is read in blocks of this size, as the quick reader reads it.
constexpr size_t kReadBlockSize = 512;

enum class Field { Artist, Album, AlbumArtist, Disc, Compilation, UserText, Picture };

struct FieldName {
    std::string_view Id;    // tags of version 3 and 4
    std::string_view IdV2;  // tags of version 2
    Field Kind;
};

// A new field needs a row here with both ids, a larger array size and its own case in
// TagReader::Visit.
constexpr std::array<FieldName, 7> kFields{{
    {"TPE1", "TP1", Field::Artist},
    {"TALB", "TAL", Field::Album},
    {"TPE2", "TP2", Field::AlbumArtist},
    {"TPOS", "TPA", Field::Disc},
    {"TCMP", "TCP", Field::Compilation},
    {"TXXX", "TXX", Field::UserText},
    {"APIC", "PIC", Field::Picture},
}};

std::optional<Field> FieldOf(std::string_view id) {
    // Just one column is compared: the short ids when V22IdIn finds one, otherwise the full id.
    const std::string_view v22Id = V22IdIn(id);
    for (const FieldName& field : kFields)
        if (v22Id.empty() ? field.Id == id : field.IdV2 == v22Id) return field.Kind;
    return std::nullopt;
}

std::string TextOf(const std::vector<uint8_t>& body) {
    // The first byte gives the encoding, so an empty body has neither an encoding nor a text to
    // take from it.
    if (body.empty()) return {};
    return DisplayText(TextEncodingOf(body[0]), std::span(body).subspan(1));
}

// A user text frame: encoding, terminated description, value.
void ReadUserText(AlbumTags& tags, const std::vector<uint8_t>& body) {
    if (body.empty()) return;
    const TextEncoding encoding = TextEncodingOf(body[0]);
    const auto text = std::span(body).subspan(1);
    const auto value = AfterDescription(encoding, text);
    if (value.size() == text.size()) return;  // no terminated description
    // The description is whatever AfterDescription skipped at the front. With 30 bytes of text and
    // a value of 10, it is the first 20.
    const std::string description = DisplayText(encoding, text.first(text.size() - value.size()));
    if (EqualsIgnoreAsciiCase(description, "MusicBrainz Album Id"))
        tags.MusicBrainzAlbumId = DisplayText(encoding, value);
    else if (EqualsIgnoreAsciiCase(description, "BARCODE") || EqualsIgnoreAsciiCase(description, "UPC") ||
             EqualsIgnoreAsciiCase(description, "EAN"))
        tags.Barcode = DisplayText(encoding, value);
}

// The MIME type (or v2.2 image format) and picture type in front of a picture's description.
struct PictureHead {
    std::string MimeType;
    uint8_t Type = 0;
    // Where the description begins.
    size_t DescriptionAt = 0;
};

std::optional<PictureHead> ReadPictureHead(std::span<const uint8_t> body, bool v22Layout) {
    ByteReader reader(body);
    if (!reader.Has(1)) return std::nullopt;
    reader.Skip(1);  // encoding
    PictureHead head;
    if (v22Layout) {
        // Three bytes of image format, which has no terminator in this layout, and one of picture
        // type.
        if (!reader.Has(4)) return std::nullopt;
        head.MimeType = std::string(AsChars(reader.Take(3)));
    } else {
        const auto rest = reader.Peek(reader.Remaining());
        // Without a zero byte, find returns the end and length equals rest.size(), which the check
        // below refuses. "image/jpeg" has length 10 and so needs at least 12 bytes: the name, its
        // terminator and the picture type.
        const auto length = static_cast<size_t>(std::find(rest.begin(), rest.end(), 0) - rest.begin());
        // The terminator and the picture type must follow.
        if (length + 2 > rest.size()) return std::nullopt;
        head.MimeType = Latin1ToUtf8(AsChars(reader.Take(length)));
        reader.Skip(1);
    }
    head.Type = reader.U8();
    // Counted from the start of the body, encoding byte included, so that Data can apply it to the
    // whole frame.
    head.DescriptionAt = reader.Position();
    return head;
}

// Holds references only, so the tags and the visitor must outlive it; ReadAlbumTags keeps it just
// for the walk over the frames.
class TagReader {
public:
    TagReader(AlbumTags& tags, const PictureVisitor& onPicture) : tags_(tags), onPicture_(onPicture) {}

    void Visit(std::string_view id, bool v22Layout, const TagFrameBody& body) const {
        const auto field = FieldOf(id);
        // Unknown and unreadable frames leave the tags as they are. Among readable frames of the
        // same text field the last one wins, even if its text is empty.
        if (!field || !body.Readable()) return;
        switch (*field) {
            case Field::Artist:
                tags_.Artist = TextOf(body.Read(kTextBytes));
                break;
            case Field::Album:
                tags_.Album = TextOf(body.Read(kTextBytes));
                break;
            case Field::AlbumArtist:
                tags_.AlbumArtist = TextOf(body.Read(kTextBytes));
                break;
            case Field::Disc:
                tags_.Disc = TextOf(body.Read(kTextBytes));
                break;
            case Field::Compilation:
                // Only the exact text "1" sets the flag; any other value, or an empty frame,
                // clears it.
                tags_.Compilation = TextOf(body.Read(kTextBytes)) == "1";
                break;
            case Field::UserText:
                // The limit covers description and value together, so a description whose
                // terminator lies beyond it is ignored.
                ReadUserText(tags_, body.Read(kTextBytes));
                break;
            case Field::Picture:
                // A frame whose head is cut short or lacks its terminator is skipped, and the
                // visitor does not hear of it.
                if (const auto head = ReadPictureHead(body.Read(kPictureHeadBytes), v22Layout))
                    onPicture_(TagPicture(head->Type, head->MimeType, body, v22Layout));
                break;
        }
    }

private:
    AlbumTags& tags_;
    const PictureVisitor& onPicture_;
};

}  // namespace

std::vector<uint8_t> TagPicture::Data() const {
    std::vector<uint8_t> body = body_.ReadAll();
    // The head was read from the same bytes, so it is there again.
    const auto head = ReadPictureHead(body, v22Layout_);
    // This check also makes sure that the body is not empty before body[0] is read below.
    if (!head) return {};
    const auto description = std::span(body).subspan(head->DescriptionAt);
    const auto data = AfterDescription(TextEncodingOf(body[0]), description);
    return {data.begin(), data.end()};
}

AlbumTagsRead ReadAlbumTags(const std::string& fileName, const PictureVisitor& onPicture) {
    AlbumTagsRead read;
    std::unique_ptr<TStream> file;
    try {
        // fmShareDenyNone takes no lock, so the file can be read even while another program holds
        // one on it.
        file = std::make_unique<TUnicodeFileStream>(WidePath(fileName), fmOpenRead | fmShareDenyNone);
    } catch (const EFOpenError& error) {
        read.Error = error.Message();
        return read;
    }
    read.Tags = ReadAlbumTags(*file, onPicture);
    return read;
}

AlbumTags ReadAlbumTags(TStream& file, const PictureVisitor& onPicture) {
    AlbumTags tags;
    // The caller's stream may stand anywhere, and the tag header is looked for from the start.
    file.SetPosition(0);
    BufferedReadStream stream(file, kReadBlockSize);
    if (const auto header = ReadQuickTagHeader(stream); header && header->Exists) {
        tags.HasID3v2 = true;
        const TagReader reader(tags, onPicture);
        VisitTagFrames(stream, *header,
                       [&reader](std::string_view id, bool v22Layout, const TagFrameBody& body) {
                           reader.Visit(id, v22Layout, body);
                       });
    }
    // ID3v1 is read only when something is missing, and fills only the gaps: an artist from ID3v2
    // stays even when the album has to come from ID3v1. It reads the file itself, not the buffered
    // stream, and does not set HasID3v2.
    if (tags.Artist.empty() || tags.Album.empty()) {
        TID3v1 id3v1;
        if (id3v1.ReadFromStream(file) && id3v1.Exists) {
            if (tags.Artist.empty()) tags.Artist = id3v1.Artist;
            if (tags.Album.empty()) tags.Album = id3v1.Album;
        }
    }
    return tags;
}

}  // namespace sleevit
