#pragma once
// Ttagimager: puts one picture into one MP3 file's ID3v2 tag, replacing the pictures of the
// same type, or removes all its pictures; one save per file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "id3v2/ID3v2Class.h"

namespace sleevit {

// A picture file read and checked once, ready to go into any number of tags: a run over many
// files reads the picture one time, and a picture that cannot be used is found before any file.
struct EmbeddablePicture {
    std::string MIMEType;
    std::vector<uint8_t> Bytes;
};

// Raises EID3LibException naming the file when it is missing, too short or none of the
// recognised formats (BMP, JPEG, GIF, TIFF, PNG), and the stream's errors when it cannot be read.
EmbeddablePicture ReadEmbeddablePicture(const std::string& pictureFile);

// How a new picture frame is written.
enum class FrameStyle {
    Standard,    // a UTF-16 description, the frame after every other frame
    PlayerSafe,  // an ISO-8859-1 description, the front cover first among the pictures
};

class Ttagimager {
public:
    // The open file's tags, or none.
    std::unique_ptr<TID3v2Class> Tag;

    // Frees the open tag unsaved and reads the file's tags (path in the system code page).
    void OpenFile(const std::string& fileName);
    // Replaces the pictures of the (mapped) type with the picture file and saves. A picture
    // file that is missing or none of the recognised formats raises EID3LibException naming
    // it, before anything is marked or written.
    void AddPicture(const std::string& pictureFile, int pictureType);
    // The same with a picture already read and checked.
    void AddPicture(const EmbeddablePicture& picture, int pictureType,
                    FrameStyle style = FrameStyle::Standard);
    // Drops every picture and saves; true when the file holds the new tag.
    bool RemoveAllPictures();
    // The same two, except that the new tag is only written: the flush and, for a full rewrite,
    // the rename are left to the returned save, so that a run can make them for many files
    // together.
    PendingSave BeginAddPicture(const EmbeddablePicture& picture, int pictureType,
                                FrameStyle style = FrameStyle::Standard);
    PendingSave BeginRemoveAllPictures();
    void CloseFile();

    // 0..20 map to themselves, every other value (negative ones too) to 0.
    static uint8_t MapPictureType(int value);
    // Marks every picture frame of that type deleted; the next save leaves them out.
    void DeletePicturesOfType(uint8_t pictureType);

private:
    TID3v2Class& OpenTag() const;
    // The pictures of the type marked deleted and the picture added; nothing saved yet.
    void PutPicture(const EmbeddablePicture& picture, int pictureType, FrameStyle style);
    void MarkAllPicturesDeleted();
    void SaveTag();
};

}  // namespace sleevit
