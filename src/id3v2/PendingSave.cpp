#include "id3v2/PendingSave.h"

namespace sleevit {

PendingSave::PendingSave(std::unique_ptr<TStream> file, std::unique_ptr<TStream> written,
                         std::optional<ReplacementFile> replacement, uint32_t newTagSize,
                         std::optional<FileIdentity> readIdentity, EID3LibSaveException changedRefusal)
    : file_(std::move(file)),
      written_(std::move(written)),
      replacement_(std::move(replacement)),
      newTagSize_(newTagSize),
      readIdentity_(readIdentity),
      changedRefusal_(std::move(changedRefusal)) {
    if (replacement_) temporaryBytes_ = written_->Size();
}

void PendingSave::StartWriteback() { written_->StartWriteback(); }

void PendingSave::Flush() {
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

}  // namespace sleevit
