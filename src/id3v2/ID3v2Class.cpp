#include "id3v2/ID3v2Class.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "id3v2/FrameFactory.h"
#include "id3v2/ID3v1Tag.h"
#include "id3v2/frames/UnknownTag.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Text.h"

namespace sleevit {
namespace {

// Saving lets nobody else in.
constexpr uint16_t kSaveMode = fmOpenReadWrite | fmShareExclusive;
// The most padding an in-place save may leave; with more the file is rewritten to shed it.
constexpr int64_t kMaxInPlaceSlack = 4096;
// A full rewrite pads the tag up to the next multiple of this (1 to 256 bytes).
constexpr int64_t kPaddingBlock = 256;

bool IsID3v1(const TTag& tag) { return dynamic_cast<const TID3v1Tag*>(&tag) != nullptr; }

EID3LibSaveException Refusal(const std::u16string& path, std::string_view reason) {
    return EID3LibSaveException(Format(Msg::err_cannot_save, {ReadableName(path), reason}));
}

}  // namespace

TID3v2Class::TID3v2Class(const std::u16string& fileName, ReadSharing sharing) : FileName(fileName) {
    ReadFile(sharing);
}

TID3v2Class::~TID3v2Class() = default;

TTag* TID3v2Class::GetTag(int index) const { return Frames.at(static_cast<size_t>(index)).get(); }

int TID3v2Class::AddTag(std::unique_ptr<TTag> tag) {
    tag->LookupFrameNames();
    Frames.push_back(std::move(tag));
    return Count() - 1;
}

std::unique_ptr<TStream> TID3v2Class::OpenStream(const std::u16string& fileName, uint16_t mode) {
    return std::make_unique<TUnicodeFileStream>(fileName, mode);
}

void TID3v2Class::ReadFile(ReadSharing sharing) {
    Frames.clear();
    TUnicodeFileStream stream(
        FileName, fmOpenRead | (sharing == ReadSharing::DenyWrite ? fmShareDenyWrite : fmShareDenyNone));
    // Taken before any byte is read (and, with the shared lock, while savers are kept out), so a
    // save finds any change made while or after we read.
    identity_ = WideFileIdentity(FileName);
    auto id3v1 = std::make_unique<TID3v1Tag>();
    if (id3v1->LoadFromStream(stream)) Frames.push_back(std::move(id3v1));
    ReadFrames(stream);
}

std::optional<TagHeader> TID3v2Class::ReadTagHeader(TStream& stream) {
    std::array<uint8_t, kTagHeaderSize> bytes{};
    stream.SetPosition(0);
    const int64_t got = stream.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
    const auto header = ParseTagHeader(std::span(bytes).first(static_cast<size_t>(got)));
    HasTag = header.has_value();
    TagSize = header ? static_cast<uint32_t>(header->Extent()) : 0;
    return header;
}

void TID3v2Class::ReadFrames(TStream& stream) {
    const auto header = ReadTagHeader(stream);
    if (!header) return;
    const uint64_t behindHeader = static_cast<uint64_t>(std::max<int64_t>(0, stream.Size() - kTagHeaderSize));
    // Never more than the file holds, whatever the header claims.
    std::vector<uint8_t> body(static_cast<size_t>(std::min<uint64_t>(header->Size, behindHeader)));
    stream.ReadBuffer(body.data(), static_cast<int64_t>(body.size()));
    ConvertedTag tag = ConvertToV23(*header, body, behindHeader);
    refusal_ = std::move(tag.Refusal);
    for (auto& frame : tag.Frames) Frames.push_back(LoadFrame(frame));
}

std::unique_ptr<TTag> TID3v2Class::LoadFrame(ConvertedFrame& frame) {
    const FrameIdChars id{static_cast<char>(frame.Bytes[0]), static_cast<char>(frame.Bytes[1]),
                          static_cast<char>(frame.Bytes[2]), static_cast<char>(frame.Bytes[3])};
    // Compressed, encrypted and grouped bodies are no frame kind's plain layout, and a frame
    // under an irregular id is no frame kind at all: the raw class carries them unchanged.
    std::unique_ptr<TTag> tag = frame.Opaque ? std::make_unique<TUnknownTag>() : CreateFrame(id);
    TMemoryStream stream(std::move(frame.Bytes));
    tag->LoadFromStream(stream);
    return tag;
}

bool TID3v2Class::HasFrames() const {
    return std::any_of(Frames.begin(), Frames.end(),
                       [](const auto& f) { return !f->Deleted && !IsID3v1(*f); });
}

int64_t TID3v2Class::SumOfSizes() const {
    return std::accumulate(Frames.begin(), Frames.end(), int64_t{0},
                           [](int64_t sum, const auto& f) { return f->Deleted ? sum : sum + f->GetSize(); });
}

bool TID3v2Class::NeedsFullRewrite(bool hasFrames, int64_t sum) const {
    if (HasTag != hasFrames) return true;
    const int64_t tagSize = TagSize;
    return tagSize - sum > kMaxInPlaceSlack || sum > tagSize;
}

void TID3v2Class::CheckUnchangedSinceRead() const {
    // Otherwise the audio would be copied from where the old tag ended, not the current one,
    // or another program's change would be lost.
    if (WideFileIdentity(FileName) != identity_)
        throw Refusal(FileName, MessageText(Msg::why_changed_since_read));
}

std::vector<uint8_t> TID3v2Class::AssembleTag(uint32_t tagSize) {
    const int64_t end = static_cast<int64_t>(kTagHeaderSize) + tagSize;
    TMemoryStream tag;
    // One allocation for the whole tag: pictures make it large, and regrowing copies it.
    tag.Bytes().reserve(static_cast<size_t>(end));
    tag.WriteBuffer(V23TagHeader(tagSize));
    for (const auto& frame : Frames) {
        if (frame->Deleted || IsID3v1(*frame)) continue;
        const int64_t announced = frame->GetSize(), start = tag.Size();
        frame->SaveToStream(tag);
        // A frame that writes more than it announced could spill into the audio; one that
        // writes less would leave its successor where its own body should go on.
        const int64_t written = tag.Size() - start;
        if (written != announced)
            throw Refusal(FileName, MessageText(written > announced ? Msg::why_frame_overran
                                                                    : Msg::why_frame_fell_short));
    }
    // The sizes the tag was planned with must still hold.
    if (tag.Size() > end) throw Refusal(FileName, MessageText(Msg::why_frame_overran));
    tag.SetSize(end);
    return std::move(tag.Bytes());
}

const TID3v1Tag* TID3v2Class::ID3v1Record() const {
    for (const auto& frame : Frames)
        if (const auto* record = dynamic_cast<const TID3v1Tag*>(frame.get())) return record;
    return nullptr;
}

void TID3v2Class::DropDeletedFrames() {
    std::erase_if(Frames, [](const auto& f) { return f->Deleted; });
}

void TID3v2Class::FinishSave(uint32_t newTagSize, std::optional<FileIdentity> identity) {
    DropDeletedFrames();
    TagSize = newTagSize;
    HasTag = HasFrames();
    identity_ = identity;
}

bool TID3v2Class::Save() {
    StartSave();
    PendingSave save = WriteNewTags();
    save.Write();
    save.Flush();
    if (const ReplacementFile* replacement = save.Replacement()) {
        BeforeReplacing(replacement->TempName());
        try {
            save.Commit();
        } catch (const EFileReplaceError& error) {
            saveFailure_ = error;
            return false;
        }
        save.MakeRenameDurable();
    }
    FinishSave(NewTagSize(save), save.IdentityAfter());
    saveFailed_ = false;
    return true;
}

PendingSave TID3v2Class::BeginSave() {
    StartSave();
    return WriteNewTags();
}

void TID3v2Class::StartSave() {
    if (!refusal_.empty()) throw Refusal(FileName, refusal_);
    // After a failed save the file may differ from what this object read (an in-place write
    // cut short), so it must be read again before anything is built on it.
    if (saveFailed_) throw Refusal(FileName, MessageText(Msg::why_earlier_save_failed));
    saveFailed_ = true;
    saveFailure_.reset();
}

PendingSave TID3v2Class::WriteNewTags() {
    const int64_t sum = SumOfSizes();
    const bool hasFrames = HasFrames();
    std::unique_ptr<TStream> file = OpenStream(FileName, kSaveMode);
    CheckUnchangedSinceRead();

    FileRegions regions;
    regions.OldSize = file->Size();
    const TID3v1Tag* record = ID3v1Record();
    // A record read from the file is there to be written over (or cut off).
    regions.OldTailSize = record != nullptr ? std::min<int64_t>(kID3v1RecordSize, regions.OldSize) : 0;
    const int64_t audioStart = HasTag ? static_cast<int64_t>(kTagHeaderSize) + TagSize : 0;
    regions.OldHeadSize = std::min(audioStart, regions.OldSize - regions.OldTailSize);

    // A tag that claims bytes of the ID3v1 record is never written over in place: a tag of the
    // claimed size would run over the record.
    const bool claimsRecord = regions.OldTailSize > 0 && regions.OldHeadSize < audioStart;
    const bool fullRewrite = NeedsFullRewrite(hasFrames, sum) || claimsRecord;
    const int64_t newTagSize = !hasFrames    ? 0
                               : fullRewrite ? (sum / kPaddingBlock + 1) * kPaddingBlock
                                             : TagSize;
    if (static_cast<uint64_t>(newTagSize) >= kTagSizeLimit)
        throw Refusal(FileName, MessageText(Msg::why_tag_too_large));
    // Built whole first: in place the old tag is overwritten by one write, not frame by frame.
    if (hasFrames) regions.NewHead = AssembleTag(static_cast<uint32_t>(newTagSize));
    if (record != nullptr && !record->Deleted) {
        const auto bytes = record->Record();
        regions.NewTail.assign(bytes.begin(), bytes.end());
    }
    return BeginRegionSave(FileName, std::move(file), std::move(regions), !fullRewrite, identity_,
                           TempExtension, [this](ReplacementFile& temp) { return TemporaryStream(temp); });
}

uint32_t TID3v2Class::NewTagSize(const PendingSave& save) {
    return save.NewHeadSize() > 0 ? static_cast<uint32_t>(save.NewHeadSize() - kTagHeaderSize) : 0;
}

std::unique_ptr<TStream> TID3v2Class::TemporaryStream(ReplacementFile& file) { return file.OpenStream(); }

void TID3v2Class::BeforeReplacing(const std::u16string&) {}

}  // namespace sleevit
