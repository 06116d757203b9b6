#pragma once
// TID3v2Class: the ID3v2 tag (and the ID3v1 record) of one MP3 file in memory, written
// back as ID3v2.3 in place when the frames fit and through a temporary file otherwise.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "id3v2/Tag.h"

namespace sleevit {

class TID3v2Class {
public:
    // Reads the file at once; raises the stream's open error when it cannot be read.
    explicit TID3v2Class(const std::u16string& fileName);
    ~TID3v2Class();
    TID3v2Class(const TID3v2Class&) = delete;
    TID3v2Class& operator=(const TID3v2Class&) = delete;

    std::u16string FileName;
    bool HasTag = false;
    uint32_t TagSize = 0;
    std::string TempExtension = ".$$$";
    std::vector<std::unique_ptr<TTag>> Frames;

    int Count() const { return static_cast<int>(Frames.size()); }
    // Raises std::out_of_range for an index outside 0 .. Count() - 1.
    TTag* GetTag(int index) const;
    int AddTag(std::unique_ptr<TTag> tag);
    bool Save();
};

}  // namespace sleevit
