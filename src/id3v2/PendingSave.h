#pragma once
// A save whose new bytes are ready but not yet safe: in place the new tag waits in memory to go
// over the old one, in a full rewrite the new file stands complete in its temporary file, which
// has not yet taken the file's place. The slow steps are left to the caller, so that a run can
// make them for many files together, and keep a journal of what it replaces before anything is:
//
//   PendingSave save = tag.BeginSave();   // ready (a full rewrite's temporary file written)
//   save.ReadOriginal(...)                // what the file holds before the save, for a journal
//   save.Write();                         // in place: the new bytes over the old ones
//   save.Flush();                         // on disk
//   save.Commit();                        // full rewrite: the last check and the rename
//   save.MakeRenameDurable();             // full rewrite: the rename on disk
//
// The file stays locked against other saves until the object goes. Destroyed before Commit, a
// full rewrite is abandoned: the temporary file is removed and the file keeps its old bytes;
// destroyed before Write, an in-place save leaves the file as it was.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "id3v2/FileRegions.h"
#include "platform/Exceptions.h"
#include "platform/ReplacementFile.h"
#include "platform/Streams.h"
#include "platform/UnicodeFileUtils.h"

namespace sleevit {

class PendingSave {
public:
    // In place: `written` is the file itself, `replacement` empty. Full rewrite: `file` is the
    // old file (held for its lock), `written` the temporary file's stream, already written.
    PendingSave(std::u16string fileName, std::unique_ptr<TStream> file, std::unique_ptr<TStream> written,
                std::optional<ReplacementFile> replacement, FileRegions regions,
                std::optional<FileIdentity> readIdentity, EID3LibSaveException changedRefusal);

    bool ReplacesFile() const { return replacement_.has_value(); }
    // What the save changes. The new head's bytes are gone once written in place, and in a full
    // rewrite once ForgetWrittenBytes ran; its size stays.
    const FileRegions& Regions() const { return regions_; }
    int64_t NewHeadSize() const { return newHeadSize_; }
    // Bytes the temporary file holds; 0 in place.
    int64_t TemporaryBytes() const { return temporaryBytes_; }
    // Bytes held in memory until Write: the new tag of an in-place save.
    int64_t HeldBytes() const { return ReplacesFile() || writtenInPlace_ ? 0 : regions_.NewHeadSize(); }
    const ReplacementFile* Replacement() const { return replacement_ ? &*replacement_ : nullptr; }
    const std::u16string& FileName() const { return fileName_; }
    // The file as it was read, before the save.
    const std::optional<FileIdentity>& ReadIdentity() const { return readIdentity_; }

    // `count` bytes of the file from `offset` on as they are before the save changes it (call it
    // before Write). Raises EReadError.
    std::vector<uint8_t> ReadOriginal(int64_t offset, int64_t count);
    // A full rewrite no longer needs the new head in memory: its temporary file holds it.
    void ForgetWrittenBytes();

    // In place: the new head goes over the old one in one write, then the new ID3v1 record. A
    // header that did not arrive whole raises the save error naming the file; a write cut short
    // later raises the stream's error. Nothing for a full rewrite. Flush writes first if needed.
    void Write();
    // Sends the new bytes on their way to disk without waiting.
    void StartWriteback();
    // Waits until the new bytes are on disk: the rewritten part of the file in place, the whole
    // temporary file with its owner and permissions in a full rewrite. Raises the stream's
    // EWriteError. Different objects may flush at once from different threads.
    void Flush();
    // Full rewrite: checks that nobody changed the file since it was read (else raises the
    // refusal, and nothing is renamed) and renames the temporary file over it (raises
    // EFileReplaceError when that fails; the file then keeps its old bytes). Nothing in place.
    void Commit();
    // Full rewrite, after Commit: the folder flushed (raises EWriteError). Nothing in place.
    void MakeRenameDurable() const;
    // The file as the save left it: after Flush in place, after Commit in a full rewrite.
    std::optional<FileIdentity> IdentityAfter() const;

private:
    std::u16string fileName_;
    std::unique_ptr<TStream> file_;
    std::unique_ptr<TStream> written_;
    std::optional<ReplacementFile> replacement_;
    FileRegions regions_;
    int64_t newHeadSize_ = 0;
    int64_t temporaryBytes_ = 0;
    bool writtenInPlace_ = false;
    std::optional<FileIdentity> readIdentity_;
    EID3LibSaveException changedRefusal_;
};

// How a full rewrite's temporary file is written; tests make it fail.
using TemporaryStreamOpener = std::function<std::unique_ptr<TStream>(ReplacementFile& file)>;

// Begins a save that gives the file `regions` (see FileRegions). `file` is the file opened for the
// save, which keeps other savers out; `readIdentity` the file as it was read, checked again before
// the rename. In place the head must keep its size; otherwise the new file is written beside the
// file as "<name><tempSuffix>" and will replace it. Raises EID3LibSaveException naming the file
// when the temporary file cannot be made or written.
PendingSave BeginRegionSave(const std::u16string& fileName, std::unique_ptr<TStream> file,
                            FileRegions regions, bool inPlace, std::optional<FileIdentity> readIdentity,
                            const std::string& tempSuffix, const TemporaryStreamOpener& openTemporary);

}  // namespace sleevit
