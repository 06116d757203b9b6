#include "id3v2/PendingSave.h"

#include <sys/stat.h>

#include "id3v2/FrameWalker.h"
#include "platform/Messages.h"
#include "platform/Text.h"

namespace sleevit {
namespace {

EID3LibSaveException SaveError(Msg pattern, const std::u16string& path, std::error_code cause = {}) {
    return EID3LibSaveException(Format(pattern, {ReadableName(path)}), cause);
}

EID3LibSaveException ChangedRefusal(const std::u16string& path) {
    return EID3LibSaveException(
        Format(Msg::err_cannot_save, {ReadableName(path), MessageText(Msg::why_changed_since_read)}));
}

// One write for the whole head. A header that did not arrive whole gets the save error naming
// `path`; a write cut short later is tried on once and then gets the stream's own error.
void WriteHead(TStream& target, const std::vector<uint8_t>& head, Msg pattern, const std::u16string& path) {
    if (head.empty()) return;
    const int64_t size = static_cast<int64_t>(head.size());
    const int64_t written = target.Write(head.data(), size);
    if (written < std::min<int64_t>(size, static_cast<int64_t>(kTagHeaderSize)))
        throw SaveError(pattern, path, target.LastError());
    target.WriteBuffer(head.data() + written, size - written);
}

// The ID3v1 record behind the audio: written over the old one, appended, or the old one cut off.
void WriteTail(TStream& target, int64_t audioEnd, const std::vector<uint8_t>& tail, int64_t size) {
    if (!tail.empty()) {
        target.SetPosition(audioEnd);
        target.WriteBuffer(tail);
    }
    if (size > audioEnd + static_cast<int64_t>(tail.size()))
        target.SetSize(audioEnd + static_cast<int64_t>(tail.size()));
}

ReplacementFile CreateTemporaryFile(const std::u16string& fileName, const std::string& suffix) {
    try {
        return ReplacementFile::Create(fileName, {suffix});
    } catch (const ETempFileError& error) {
        throw SaveError(Msg::err_temp_create, error.TempName(), error.Cause());
    }
}

}  // namespace

PendingSave::PendingSave(std::u16string fileName, std::unique_ptr<TStream> file,
                         std::unique_ptr<TStream> written, std::optional<ReplacementFile> replacement,
                         FileRegions regions, std::optional<FileIdentity> readIdentity,
                         EID3LibSaveException changedRefusal)
    : fileName_(std::move(fileName)),
      file_(std::move(file)),
      written_(std::move(written)),
      replacement_(std::move(replacement)),
      regions_(std::move(regions)),
      newHeadSize_(regions_.NewHeadSize()),
      readIdentity_(readIdentity),
      changedRefusal_(std::move(changedRefusal)) {
    if (replacement_) temporaryBytes_ = written_->Size();
}

std::vector<uint8_t> PendingSave::ReadOriginal(int64_t offset, int64_t count) {
    TStream& original = replacement_ ? *file_ : *written_;
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    original.SetPosition(offset);
    original.ReadBuffer(bytes.data(), count);
    return bytes;
}

void PendingSave::ForgetWrittenBytes() {
    if (replacement_) std::vector<uint8_t>().swap(regions_.NewHead);
}

void PendingSave::Write() {
    if (replacement_ || writtenInPlace_) return;
    writtenInPlace_ = true;
    written_->SetPosition(0);
    WriteHead(*written_, regions_.NewHead, Msg::err_file_write, fileName_);
    WriteTail(*written_, regions_.OldSize - regions_.OldTailSize, regions_.NewTail, regions_.OldSize);
    // The new tag is in the file now.
    std::vector<uint8_t>().swap(regions_.NewHead);
}

void PendingSave::StartWriteback() { written_->StartWriteback(); }

void PendingSave::Flush() {
    Write();
    // A temporary file is new: its size, owner and permissions must reach the disk with it. In
    // place only bytes are overwritten (or the ID3v1 record cut off, which the size covers).
    if (replacement_)
        written_->Flush();
    else
        written_->FlushData();
}

void PendingSave::Commit() {
    if (!replacement_) return;
    // Checked again at the last moment: a program that ignores our lock may have written the
    // file meanwhile, and its change must not be lost. One swap (or rename) replaces the file
    // while our lock on it still keeps other savers out: at no moment is there no complete file
    // under its name.
    if (!replacement_->CommitReplacing(readIdentity_)) throw changedRefusal_;
}

void PendingSave::MakeRenameDurable() const {
    if (replacement_) replacement_->MakeRenameDurable();
}

std::optional<FileIdentity> PendingSave::IdentityAfter() const {
    if (replacement_) return replacement_->Identity();
    struct stat info {};
    if (const int fd = written_->CopyDescriptor(); fd >= 0 && ::fstat(fd, &info) == 0)
        return IdentityOf(info);
    return WideFileIdentity(fileName_);
}

PendingSave BeginRegionSave(const std::u16string& fileName, std::unique_ptr<TStream> file,
                            FileRegions regions, bool inPlace, std::optional<FileIdentity> readIdentity,
                            const std::string& tempSuffix, const TemporaryStreamOpener& openTemporary) {
    if (inPlace)
        return PendingSave(fileName, nullptr, std::move(file), std::nullopt, std::move(regions), readIdentity,
                           ChangedRefusal(fileName));
    ReplacementFile replacement = CreateTemporaryFile(fileName, tempSuffix);
    std::unique_ptr<TStream> temp = openTemporary(replacement);
    WriteHead(*temp, regions.NewHead, Msg::err_temp_write, replacement.TempName());
    if (regions.AudioSize() > 0) {
        file->SetPosition(regions.OldHeadSize);
        temp->CopyFrom(*file, regions.AudioSize());
    }
    if (!regions.NewTail.empty()) temp->WriteBuffer(regions.NewTail);
    return PendingSave(fileName, std::move(file), std::move(temp), std::move(replacement), std::move(regions),
                       readIdentity, ChangedRefusal(fileName));
}

}  // namespace sleevit
