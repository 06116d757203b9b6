/*
 * Finds the front cover in an MP3 file's tag and decodes it into a list thumbnail. ReadFrontCover
 * lets failures out as exceptions, while ReadCoverCell turns them into a cell without a picture.
 */
#include "window/FileCovers.h"

#include "id3v2/ID3v2Class.h"
#include "id3v2/frames/APICTag.h"
#include "platform/UnicodeFileUtils.h"

namespace sleevit {

namespace {

constexpr uint8_t kFrontCover = 3;

}  // namespace

std::optional<EmbeddedCover> ReadFrontCover(const std::string& path) {
    const TID3v2Class tag(WidePath(path), ReadSharing::DenyNone);
    for (int i = 0; i < tag.Count(); ++i) {
        const auto* picture = dynamic_cast<const TAPICTag*>(tag.GetTag(i));
        // The first frame that fits wins; frames marked Deleted are passed over.
        if (picture && !picture->Deleted && picture->PictureType == kFrontCover)
            return EmbeddedCover{picture->Picture.Bytes(), picture->MIMEType};
    }
    return std::nullopt;
}

CoverCell ReadCoverCell(const std::string& path) {
    CoverCell cell;
    cell.Read = true;
    try {
        const auto cover = ReadFrontCover(path);
        if (!cover) return cell;
        // Set before decoding, so a cover that cannot be decoded still counts as present.
        cell.Present = true;
        cell.Picture = DecodeForBox(cover->Bytes, path, kThumbnailPixels);
    } catch (const std::exception&) {
        // A file that cannot be read, or a picture that cannot be decoded, shows no thumbnail.
    }
    return cell;
}

}  // namespace sleevit
