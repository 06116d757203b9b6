#pragma once
// Ttagimager: puts one picture into one MP3 file's ID3v2 tag, replacing the pictures of the
// same type, or removes all its pictures; one save per file.
#include <cstdint>
#include <memory>
#include <string>

#include "id3v2/ID3v2Class.h"

namespace sleevit {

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
    // Drops every picture and saves; true when the file holds the new tag.
    bool RemoveAllPictures();
    void CloseFile();

    // 0..20 map to themselves, every other value (negative ones too) to 0.
    static uint8_t MapPictureType(int value);
    // Marks every picture frame of that type deleted; the next save leaves them out.
    void DeletePicturesOfType(uint8_t pictureType);

private:
    TID3v2Class& OpenTag() const;
    void SaveTag();
};

}  // namespace sleevit
