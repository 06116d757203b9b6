#pragma once
// TID3v2Class: the ID3v2 tag (and the ID3v1 record) of one MP3 file in memory, written
// back as ID3v2.3 in place when the frames fit and through a temporary file otherwise.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "id3v2/Tag.h"
#include "id3v2/TagVersions.h"
#include "platform/UnicodeFileUtils.h"

namespace sleevit {

class TID3v2Class {
public:
    // Reads the file at once; raises the stream's open error when it cannot be read.
    explicit TID3v2Class(const std::u16string& fileName);
    virtual ~TID3v2Class();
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

protected:
    // How Save opens the file and the temporary file; tests override it to make streams fail.
    virtual std::unique_ptr<TStream> OpenStream(const std::u16string& fileName, uint16_t mode);

private:
    void ReadFile();
    std::optional<TagHeader> ReadTagHeader(TStream& stream);
    void ReadFrames(TStream& stream);
    static std::unique_ptr<TTag> LoadFrame(ConvertedFrame& frame);

    bool HasFrames() const;
    int64_t SumOfSizes() const;
    bool NeedsFullRewrite(bool hasFrames, int64_t sum) const;
    void CheckUnchangedSinceRead() const;
    std::vector<uint8_t> AssembleTag(uint32_t tagSize);
    void WriteID3v1(TStream& target);
    void DropDeletedFrames();
    // TagSize and HasTag after a save, also after one that failed half way.
    void FinishSave(uint32_t newTagSize);
    void SaveInPlace(TStream& file, bool hasFrames);
    void CopyAudio(TStream& file, TStream& temp) const;
    bool SaveThroughTemporaryFile(TStream& file, bool hasFrames, uint32_t newTagSize);
    std::unique_ptr<TStream> CreateTemporaryFile(const std::u16string& tempName);

    // Why the tag read cannot be written back faithfully; Save refuses while it is set.
    std::string refusal_;
    // The file as it was read, so that a save never builds on a file someone else changed.
    std::optional<FileIdentity> identity_;
};

}  // namespace sleevit
