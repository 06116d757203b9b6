/*
 * Puts files back to their bytes from before a journaled run, or finishes saves that were cut
 * short. Classify compares a file's size, head and tail with the journal's entry, and the planners
 * turn the resulting states into a list without writing anything. ApplyUndo carries out such a
 * plan, but classifies each file again under an exclusive lock before touching it. MendTornFiles
 * uses the same two steps on the journals of earlier runs, and BeginRunJournal calls it before a
 * new run starts.
 */
#include "library/Undo.h"

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "id3v2/PendingSave.h"
#include "platform/Errors.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "platform/UnicodeFileUtils.h"

namespace sleevit {
namespace {

// The temporary file of an undo that rewrites a whole file is named as a save's.
constexpr const char* kTempSuffix = ".$$$";

// A file shorter than the head gives no value, which equals no hash, so the comparison in Classify
// fails without an error.
std::optional<ContentHash> HeadHash(TStream& stream, int64_t length, int64_t size) {
    if (length > size) return std::nullopt;
    std::vector<uint8_t> head(static_cast<std::size_t>(length));
    stream.SetPosition(0);
    stream.ReadBuffer(head.data(), length);
    return HashOf(head);
}

// An empty tail fits any file. For a tail of 128 bytes in a file of 1000, reading starts at 872.
bool EndsWith(TStream& stream, const std::vector<uint8_t>& tail, int64_t size) {
    const auto length = static_cast<int64_t>(tail.size());
    if (length > size) return false;
    std::vector<uint8_t> end(tail.size());
    stream.SetPosition(size - length);
    stream.ReadBuffer(end.data(), length);
    return end == tail;
}

// Moves the stream's position. The bytes between head and tail are not compared, so a change there
// that keeps the size goes unnoticed.
EntryState Classify(const JournalFile& journal, const FileEntry& entry, TStream& stream,
                    const std::optional<FileIdentity>& identity) {
    const int64_t size = stream.Size();
    // The size is compared first and spares reading most files that cannot fit. New is tried
    // before Old, so an entry whose two versions are alike counts as New.
    if (size == entry.NewSize() && HeadHash(stream, entry.NewHeadSize, size) == entry.NewHeadHash &&
        EndsWith(stream, entry.NewTail, size))
        return EntryState::New;
    // The journal keeps the old head itself and not its hash, because the undo needs the bytes.
    if (size == entry.OldSize &&
        HeadHash(stream, entry.OldHeadSize, size) == HashOf(journal.Bytes(entry.OldHead)) &&
        EndsWith(stream, entry.OldTail, size))
        return EntryState::Old;
    // Only a save that never finished, over the old bytes in place, can have left a file torn.
    const bool sameFile =
        identity && identity->Device == entry.Before.Device && identity->Inode == entry.Before.Inode;
    // A file that fits neither version is called torn only if its save was in place, has no record
    // of finishing, and the run did not end either. It must also be the same file on disk with its
    // size unchanged, since otherwise someone else may have replaced it.
    if (entry.InPlace && !journal.Ended() && !journal.SavedAs(entry.Index) && sameFile &&
        size == entry.OldSize && entry.OldTailSize == entry.NewTailSize)
        return EntryState::Torn;
    // Neither planner marks such a file for writing, so later edits by others are kept.
    return EntryState::Changed;
}

// Starts as not to be written and without a reason; the planners set both. The index leads
// ApplyUndo back to the entry.
UndoFile Looked(const JournalFile& journal, std::size_t index) {
    const FileEntry& entry = journal.Entries()[index];
    return {index, entry.Path, StateOf(journal, entry), false, {}};
}

// Regions that give the file of `entry`, now in `state`, the bytes of before the run (or, towards
// new, those the run meant it to have).
FileRegions RegionsTowards(const JournalFile& journal, const FileEntry& entry, EntryState state, bool toNew,
                           int64_t size) {
    FileRegions regions;
    regions.OldSize = size;
    // A torn file has the old sizes (in place they are the new ones too).
    const bool isNew = state == EntryState::New;
    // What is replaced depends on the state the file is in now, what is put there on the
    // direction. Undoing a New file with a head of 4096 bytes whose old one had 2048 replaces 4096
    // bytes by 2048.
    regions.OldHeadSize = isNew ? entry.NewHeadSize : entry.OldHeadSize;
    regions.OldTailSize = isNew ? entry.NewTailSize : entry.OldTailSize;
    regions.NewHead = journal.Bytes(toNew ? entry.NewHead : entry.OldHead);
    regions.NewTail = toNew ? entry.NewTail : entry.OldTail;
    return regions;
}

}  // namespace

// A snapshot, as the file is opened without locking others out; ApplyUndo therefore asks again.
EntryState StateOf(const JournalFile& journal, const FileEntry& entry) {
    const std::u16string name = WidePath(entry.Path);
    try {
        TUnicodeFileStream stream(name, fmOpenRead | fmShareDenyNone);
        return Classify(journal, entry, stream, WideFileIdentity(name));
    } catch (const EFOpenError&) {
        // Any failure to open ends here, so a file that exists but may not be opened is reported
        // as missing too.
        return EntryState::Missing;
    } catch (const EReadError&) {
        return EntryState::Changed;
    }
}

// Lists all entries, also those that will be left alone, so that each can be shown with its
// reason.
UndoPlan PlanUndo(const JournalFile& journal) {
    UndoPlan plan;
    for (std::size_t i = 0; i < journal.Entries().size(); ++i) {
        UndoFile file = Looked(journal, i);
        file.Write = file.State == EntryState::New || file.State == EntryState::Torn;
        file.Why = std::string(MessageText(file.State == EntryState::New       ? Msg::undo_put_back
                                           : file.State == EntryState::Torn    ? Msg::undo_torn_put_back
                                           : file.State == EntryState::Old     ? Msg::undo_as_before
                                           : file.State == EntryState::Missing ? Msg::undo_missing
                                                                               : Msg::undo_changed));
        plan.Files.push_back(std::move(file));
    }
    return plan;
}

// Unlike PlanUndo, lists only the files it will write. An empty `wanted` accepts all entries.
UndoPlan PlanRecovery(const JournalFile& journal, bool toOld,
                      const std::function<bool(const FileEntry&)>& wanted) {
    UndoPlan plan;
    plan.ToNew = !toOld;
    if (journal.Ended()) return plan;
    for (std::size_t i = 0; i < journal.Entries().size(); ++i) {
        const FileEntry& entry = journal.Entries()[i];
        // These tests need only the journal and come before Looked, which opens the file.
        if (!entry.InPlace || journal.SavedAs(entry.Index) || (wanted && !wanted(entry))) continue;
        UndoFile file = Looked(journal, i);
        if (file.State != EntryState::Torn) continue;
        file.Write = true;
        file.Why = std::string(MessageText(toOld ? Msg::mend_old : Msg::mend_new));
        plan.Files.push_back(std::move(file));
    }
    return plan;
}

JobSummary ApplyUndo(const JournalFile& journal, const UndoPlan& plan, SaveRunRequest request,
                     const FileOutcomeHandler& onFile, std::stop_token stop) {
    // Runs parallel to request.Files: the index the edit receives selects the same file in both.
    // The pointers lead into the plan, which must stay unchanged until the saves are done.
    std::vector<const UndoFile*> written;
    request.Files.clear();
    request.Groups.clear();
    for (const UndoFile& file : plan.Files) {
        if (!file.Write) continue;
        written.push_back(&file);
        request.Files.push_back(file.Path);
    }
    const FileEdit edit = [&](std::size_t index, const std::string& path, const std::function<void()>& read) {
        const UndoFile& file = *written[index];
        const FileEntry& entry = journal.Entries()[file.Entry];
        const std::u16string name = WidePath(path);
        // Locked against other saves from here to the end of the save.
        auto stream = std::make_unique<TUnicodeFileStream>(name, fmOpenReadWrite | fmShareExclusive);
        const auto identity = WideFileIdentity(name);
        // The file may have changed since the plan was made. Any state other than the planned one
        // stops this save, because the regions would be computed for the wrong bytes.
        if (Classify(journal, entry, *stream, identity) != file.State)
            throw EID3LibSaveException(
                Format(Msg::err_cannot_save, {ReadableName(name), MessageText(Msg::why_changed_since_read)}));
        read();
        FileRegions regions = RegionsTowards(journal, entry, file.State, plan.ToNew, stream->Size());
        // A head of the same length can be overwritten where it is; a different length shifts
        // everything behind it, so the file is rewritten through the temporary one. Must be worked
        // out before the regions are moved into the call.
        const bool inPlace = regions.NewHeadSize() == regions.OldHeadSize;
        return BeginRegionSave(
            name, std::move(stream), std::move(regions), inPlace, identity, kTempSuffix,
            [](ReplacementFile& temp) -> std::unique_ptr<TStream> { return temp.OpenStream(); });
    };
    return RunSaves(request, edit, onFile, stop);
}

std::vector<MendedFile> MendTornFiles(const std::filesystem::path& journalFolder,
                                      const std::vector<std::string>& files, RunJournal* journal) {
    std::vector<MendedFile> mended;
    std::optional<std::set<std::string>> names;
    std::set<std::pair<uint64_t, uint64_t>> keys;
    for (const JournalListing& listing : ListJournals(journalFolder)) {
        // Its run may still be going on, so a half-written file there is no sign of an
        // interruption.
        if (listing.InUse) continue;
        std::optional<JournalFile> earlier;
        try {
            earlier.emplace(listing.Path);
        } catch (const EStreamError&) {
            // A journal that cannot be read is passed over and does not hinder the others.
            continue;
        }
        if (earlier->Ended()) continue;
        // The run's files by name and by the file they lead to, looked up only when needed.
        if (!names) {
            names.emplace(files.begin(), files.end());
            for (const std::string& file : files) {
                struct stat info {};
                // A file that cannot be looked up can still be matched by its name.
                if (::stat(file.c_str(), &info) == 0)
                    keys.emplace(static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino));
            }
        }
        const auto inRun = [&](const FileEntry& entry) {
            // The second test finds a file that the earlier run knew under another path, such as
            // through a link.
            return names->count(entry.Path) > 0 || keys.count({entry.Before.Device, entry.Before.Inode}) > 0;
        };
        // `false` aims for the bytes the interrupted run meant to write, so its save is completed
        // and not taken back.
        const UndoPlan plan = PlanRecovery(*earlier, false, inRun);
        bool allMended = true;
        if (!plan.Files.empty()) {
            SaveRunRequest request;
            // One file that cannot be mended must not keep the rest from being tried.
            request.OnFailure = FailurePolicy::GoOnWithNext;
            request.Journal = journal;
            ApplyUndo(*earlier, plan, request, [&](const FileOutcome& outcome) {
                // A single failure keeps the journal open, so that a later run can try again.
                allMended = allMended && !outcome.Error;
                mended.push_back({outcome.File,
                                  outcome.Error.value_or(std::string(MessageText(Msg::mend_new))),
                                  outcome.Error.has_value()});
            });
        }
        // Once no file of it is torn, nobody needs to look at it again.
        if (allMended && PlanRecovery(*earlier, false, [&](const FileEntry& entry) {
                             return !inRun(entry);
                         }).Files.empty())
            EndInterruptedJournal(earlier->Path(), earlier->ReadableEnd());
    }
    return mended;
}

// The failures are returned and not raised, so the caller decides whether to go on. Files that
// were mended are not reported.
std::vector<std::string> BeginRunJournal(const std::filesystem::path& folder, Journal& journal,
                                         const JournalRetention& retention,
                                         const std::vector<std::string>& files) {
    PruneJournals(folder, retention);
    // Opened before the mending, which hands this journal to its own saves.
    journal.Open();
    std::vector<std::string> failures;
    for (MendedFile& mended : MendTornFiles(folder, files, &journal))
        if (mended.Failed) failures.push_back(std::move(mended.Message));
    return failures;
}

}  // namespace sleevit
