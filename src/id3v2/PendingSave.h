#pragma once
// A save whose new bytes are written but not yet safe: in place the new tag stands in the file,
// in a full rewrite the new file stands complete in its temporary file, which has not yet taken
// the file's place. The slow steps are left to the caller, so that a run can make them for many
// files together:
//
//   PendingSave save = tag.BeginSave();   // written
//   save.Flush();                         // on disk
//   save.Commit();                        // full rewrite: the last check and the rename
//   save.MakeRenameDurable();             // full rewrite: the rename on disk
//
// The file stays locked against other saves until the object goes. Destroyed before Commit, a
// full rewrite is abandoned: the temporary file is removed and the file keeps its old bytes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/Exceptions.h"
#include "platform/ReplacementFile.h"
#include "platform/Streams.h"
#include "platform/UnicodeFileUtils.h"

namespace sleevit {

class PendingSave {
public:
    // In place: `written` is the file itself, `replacement` empty. Full rewrite: `file` is the
    // old file (held for its lock), `written` the temporary file's stream.
    PendingSave(std::unique_ptr<TStream> file, std::unique_ptr<TStream> written,
                std::optional<ReplacementFile> replacement, uint32_t newTagSize,
                std::optional<FileIdentity> readIdentity, EID3LibSaveException changedRefusal);

    bool ReplacesFile() const { return replacement_.has_value(); }
    // The new tag's size, as TagSize will read after the save.
    uint32_t NewTagSize() const { return newTagSize_; }
    // Bytes the temporary file holds; 0 in place.
    int64_t TemporaryBytes() const { return temporaryBytes_; }
    const ReplacementFile* Replacement() const { return replacement_ ? &*replacement_ : nullptr; }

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

private:
    std::unique_ptr<TStream> file_;
    std::unique_ptr<TStream> written_;
    std::optional<ReplacementFile> replacement_;
    uint32_t newTagSize_;
    int64_t temporaryBytes_ = 0;
    std::optional<FileIdentity> readIdentity_;
    EID3LibSaveException changedRefusal_;
};

}  // namespace sleevit
