#include "embed/TagImager.h"

#include "embed/PlayerSafeFrames.h"
#include "id3v2/frames/APICTag.h"
#include "platform/Errors.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "platform/UnicodeFileUtils.h"

namespace sleevit {
namespace {

TAPICTag* AsPicture(TTag* tag) { return dynamic_cast<TAPICTag*>(tag); }

// A picture frame the container could only carry as raw bytes (compressed or encrypted):
// its picture type cannot be read.
bool IsOpaquePicture(const TTag& tag) {
    return tag.FrameIDString() == "APIC" && dynamic_cast<const TAPICTag*>(&tag) == nullptr;
}

bool HasOpaquePicture(const TID3v2Class& tag) {
    for (int i = 0; i < tag.Count(); ++i)
        if (IsOpaquePicture(*tag.GetTag(i))) return true;
    return false;
}

EID3LibException PictureError(Msg pattern, const std::string& pictureFile, std::error_code cause = {}) {
    return EID3LibException(Format(pattern, {ReadablePath(pictureFile)}), cause);
}

// A picture file that is not there says so; a folder, a pipe or one we may not read says why.
EID3LibException NoPictureFileError(const std::string& pictureFile) {
    const std::error_code cause = RegularFileError(WidePath(pictureFile));
    if (cause == std::errc::no_such_file_or_directory)
        return PictureError(Msg::err_picture_missing, pictureFile);
    return PictureError(Msg::err_picture_unusable, pictureFile, cause);
}

}  // namespace

EmbeddablePicture ReadEmbeddablePicture(const std::string& pictureFile) {
    if (!WideFileExists(WidePath(pictureFile))) throw NoPictureFileError(pictureFile);
    PictureFile picture;
    try {
        picture = ReadPicture(pictureFile);
    } catch (const EReadError&) {
        // Too short to hold the bytes that tell a picture format.
        throw PictureError(Msg::err_picture_format, pictureFile);
    }
    if (picture.Format == PictureFormat::None) throw PictureError(Msg::err_picture_format, pictureFile);
    return {PictureMIMEType(picture.Format), std::move(picture.Bytes)};
}

void Ttagimager::OpenFile(const std::string& fileName) {
    Tag.reset();
    Tag = std::make_unique<TID3v2Class>(WidePath(fileName));
}

void Ttagimager::AddPicture(const std::string& pictureFile, int pictureType) {
    OpenTag();
    // Loaded before any picture is marked: a picture file that cannot be used changes nothing.
    AddPicture(ReadEmbeddablePicture(pictureFile), pictureType);
}

void Ttagimager::AddPicture(const EmbeddablePicture& picture, int pictureType, FrameStyle style) {
    PutPicture(picture, pictureType, style);
    SaveTag();
}

bool Ttagimager::RemoveAllPictures() {
    MarkAllPicturesDeleted();
    SaveTag();
    return true;
}

PendingSave Ttagimager::BeginAddPicture(const EmbeddablePicture& picture, int pictureType, FrameStyle style) {
    PutPicture(picture, pictureType, style);
    return Tag->BeginSave();
}

PendingSave Ttagimager::BeginRemoveAllPictures() {
    MarkAllPicturesDeleted();
    return Tag->BeginSave();
}

void Ttagimager::PutPicture(const EmbeddablePicture& picture, int pictureType, FrameStyle style) {
    TID3v2Class& tag = OpenTag();
    const uint8_t type = MapPictureType(pictureType);
    // Whether such a picture is of the type being replaced cannot be told; keeping it could
    // leave the file with two front covers, dropping it could lose a different picture.
    if (HasOpaquePicture(tag))
        throw EID3LibException(Format(Msg::err_picture_opaque, {ReadableName(tag.FileName)}));
    DeletePicturesOfType(type);
    auto frame = std::make_unique<TAPICTag>();
    frame->MIMEType = picture.MIMEType;
    frame->Picture.Bytes() = picture.Bytes;
    frame->SetDescription(u"");
    // iTunes and some car head units show no picture whose description is UTF-16, even empty.
    frame->Encoding = style == FrameStyle::PlayerSafe ? encLatin1 : encUTF16;
    frame->SetPictureType(type);
    frame->Modified = true;
    const int added = tag.AddTag(std::move(frame));
    if (style != FrameStyle::PlayerSafe) return;
    // Some players show the first picture whatever its type.
    if (type == kFrontCoverType)
        MoveBeforePictures(tag, static_cast<size_t>(added));
    else
        PutFrontCoverFirst(tag);
}

void Ttagimager::MarkAllPicturesDeleted() {
    TID3v2Class& tag = OpenTag();
    for (int i = 0; i < tag.Count(); ++i) {
        TTag* frame = tag.GetTag(i);
        if (AsPicture(frame) || IsOpaquePicture(*frame)) frame->Deleted = true;
    }
}

void Ttagimager::CloseFile() { Tag.reset(); }

uint8_t Ttagimager::MapPictureType(int value) { return MapPictureTypeValue(static_cast<uint32_t>(value)); }

void Ttagimager::DeletePicturesOfType(uint8_t pictureType) {
    TID3v2Class& tag = OpenTag();
    for (int i = 0; i < tag.Count(); ++i) {
        TAPICTag* picture = AsPicture(tag.GetTag(i));
        if (picture && picture->PictureType == pictureType) picture->Deleted = true;
    }
}

TID3v2Class& Ttagimager::OpenTag() const {
    if (!Tag) throw EID3LibException(Format(Msg::err_no_file_open));
    return *Tag;
}

void Ttagimager::SaveTag() {
    // Save answers false when the rewritten copy could not take the file's place; the file is
    // then unchanged, which the caller must learn rather than count the file as done.
    if (!Tag->Save()) throw *Tag->SaveFailure();
}

}  // namespace sleevit
