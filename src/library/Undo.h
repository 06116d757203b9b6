#pragma once
// Undoing a run from its journal, and mending the files a run left torn. Both look at each file
// as it is now against what the journal kept, plan what to do, and then write through the run of
// saves with a journal of their own, so that an undo can be undone in turn.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "jobs/ProcessingJob.h"
#include "library/Journal.h"
#include "library/JournalFile.h"
#include "library/JournalFolder.h"

namespace sleevit {

// A file of a journal as it is now.
enum class EntryState {
    Old,      // as before the run: the run did not change it, or it was put back
    New,      // as the run left it
    Torn,     // an in-place save of a run that never ended was cut short: neither old nor new
    Changed,  // someone changed it since
    Missing,  // its name leads to no file
};

// What a file's bytes around the audio are now, against the entry.
EntryState StateOf(const JournalFile& journal, const FileEntry& entry);

struct UndoFile {
    // The entry's position in the journal.
    std::size_t Entry = 0;
    std::string Path;
    EntryState State = EntryState::Old;
    // The file is written: to the bytes it had before the run (undo, or mending towards the old
    // tag), or to those the run meant it to have (mending towards the new).
    bool Write = false;
    // What is done, or why nothing is.
    std::string Why;
};

struct UndoPlan {
    std::vector<UndoFile> Files;
    // Towards the bytes the run meant the files to have: mending its torn files forward.
    bool ToNew = false;
};

// Undoing the journal's run: every file still as the run left it (or torn by it) gets back the
// bytes it had before; the others are left with the reason.
UndoPlan PlanUndo(const JournalFile& journal);

// Mending the torn files of a run that never ended: the new tag written again (or, with `toOld`,
// the old one). `wanted` picks the files to look at; all when empty.
UndoPlan PlanRecovery(const JournalFile& journal, bool toOld,
                      const std::function<bool(const FileEntry&)>& wanted = {});

// Writes the plan's files through RunSaves (the request's files and groups are the plan's; its
// journal, chunks and probe are used). Each file is checked once more under the save's lock and
// refused when it changed since it was planned.
JobSummary ApplyUndo(const JournalFile& journal, const UndoPlan& plan, SaveRunRequest request,
                     const FileOutcomeHandler& onFile, std::stop_token stop = {});

// What became of a file a run mended before its work.
struct MendedFile {
    std::string Path;
    // What was done, or why it failed (naming the file).
    std::string Message;
    bool Failed = false;
};

// The files a writing run is about to work on that an earlier run, ended by a crash, left torn,
// mended towards their new tag before the run reads them, through `journal` (the run's own).
std::vector<MendedFile> MendTornFiles(const std::filesystem::path& journalFolder,
                                      const std::vector<std::string>& files, RunJournal* journal);

// Readies the journal of a run over `files` before its first save: the journals of `folder`
// pruned by `retention`, the journal's file made (raises EWriteError naming the folder when it
// cannot be), and the files an earlier run left torn mended through it. The messages of the files
// that could not be mended, each naming its file.
std::vector<std::string> BeginRunJournal(const std::filesystem::path& folder, Journal& journal,
                                         const JournalRetention& retention,
                                         const std::vector<std::string>& files);

}  // namespace sleevit
