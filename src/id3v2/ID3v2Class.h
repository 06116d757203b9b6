#pragma once
// TID3v2Class: the ID3v2 tag (and the ID3v1 record) of one MP3 file in memory, written
// back as ID3v2.3 in place when the frames fit and through a temporary file otherwise.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "id3v2/PendingSave.h"
#include "id3v2/Tag.h"
#include "id3v2/TagVersions.h"
#include "platform/ReplacementFile.h"
#include "platform/UnicodeFileUtils.h"

namespace sleevit {

class TID3v1Tag;
// What reading the file keeps others from. A tag read to be saved keeps writers out while it is
// read; one read only to be looked at (the file list's thumbnails) must never make a save of the
// file fail as locked.
enum class ReadSharing { DenyWrite, DenyNone };

class TID3v2Class {
public:
    // Reads the file at once; raises the stream's open error when it cannot be read.
    explicit TID3v2Class(const std::u16string& fileName, ReadSharing sharing = ReadSharing::DenyWrite);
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
    // Writes the tags back. A full rewrite goes through a temporary file named after the file
    // and ending in TempExtension ("song.mp3.$$$"), which replaces the file in one rename; a
    // link is followed and stays. False when that rename failed (SaveFailure() says why); the
    // file is then unchanged. After a Save that failed (raised or returned false) the object
    // refuses to save again: the file must be read anew.
    bool Save();
    // Writes the new tags as Save does, but leaves the flush and, for a full rewrite, the rename
    // to the returned save, so that a run can make them for many files together. Refuses and
    // raises as Save does. The object refuses to save again afterwards.
    PendingSave BeginSave();
    // Why the last Save returned false.
    const std::optional<EFileReplaceError>& SaveFailure() const { return saveFailure_; }

protected:
    // How Save opens the file; tests override it to make streams fail.
    virtual std::unique_ptr<TStream> OpenStream(const std::u16string& fileName, uint16_t mode);
    // The stream a full rewrite writes the new file through; tests override it likewise.
    virtual std::unique_ptr<TStream> TemporaryStream(ReplacementFile& file);
    // Runs in a full rewrite once the new file is written and flushed, right before the last
    // check and the rename; tests change the world here.
    virtual void BeforeReplacing(const std::u16string& temporaryFile);

private:
    void ReadFile(ReadSharing sharing);
    std::optional<TagHeader> ReadTagHeader(TStream& stream);
    void ReadFrames(TStream& stream);
    static std::unique_ptr<TTag> LoadFrame(ConvertedFrame& frame);

    bool HasFrames() const;
    int64_t SumOfSizes() const;
    bool NeedsFullRewrite(bool hasFrames, int64_t sum) const;
    void CheckUnchangedSinceRead() const;
    std::vector<uint8_t> AssembleTag(uint32_t tagSize);
    // The ID3v1 record read from the file, marked deleted or not; nullptr when it had none.
    const TID3v1Tag* ID3v1Record() const;
    // The size field of the tag a save writes.
    static uint32_t NewTagSize(const PendingSave& save);
    void DropDeletedFrames();
    // Raises the refusals that keep a tag from being saved; from then on the object counts as
    // failed until a save completes.
    void StartSave();
    PendingSave WriteNewTags();
    // The state after a successful save: deleted frames gone, TagSize, HasTag and the file's
    // identity those of the file now written.
    void FinishSave(uint32_t newTagSize, std::optional<FileIdentity> identity);

    // Why the tag read cannot be written back faithfully; Save refuses while it is set.
    std::string refusal_;
    // The file as it was read, so that a save never builds on a file someone else changed.
    std::optional<FileIdentity> identity_;
    bool saveFailed_ = false;
    std::optional<EFileReplaceError> saveFailure_;
};

}  // namespace sleevit
