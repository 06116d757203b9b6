// undo: puts back what a run changed, from its journal; --list shows the journals, --recover
// mends the files a run cut short left torn.
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/RunJournal.h"
#include "cli/TestSeam.h"
#include "library/JournalFolder.h"
#include "library/Undo.h"
#include "platform/Text.h"

namespace sleevit::cli {
namespace {

// The options as parsed. AddUndoCommand keeps --list from being combined with --last, --recover or
// a journal, and --old from being used without --recover, so the functions below do not check for
// these combinations.
struct UndoOptions {
    bool dryRun = false;
    bool json = false;
    bool list = false;
    // Changes something only together with --recover, which then mends the newest journal not in
    // use instead of every unended one.
    bool last = false;
    bool recover = false;
    bool old = false;
    bool noJournal = false;
    std::string journal;
};

std::string StateName(EntryState state) {
    switch (state) {
        case EntryState::Old:
            return "old";
        case EntryState::New:
            return "new";
        case EntryState::Torn:
            return "torn";
        case EntryState::Changed:
            return "changed";
        case EntryState::Missing:
            return "missing";
    }
    return "changed";
}

// Builds one JSON item for each journal and prints both output forms from these items. A journal
// that cannot be read stays in the list with its path, its size and the error, so one damaged file
// does not hide the others.
int List(const UndoOptions& options) {
    Json journals = Json::array();
    const auto listings = ListJournals(DefaultJournalFolder());
    // Newest first.
    for (auto listing = listings.rbegin(); listing != listings.rend(); ++listing) {
        Json item{{"journal", ReadablePath(listing->Path.string())}, {"bytes", listing->Bytes}};
        try {
            const JournalFile journal(listing->Path);
            item["command"] = journal.Command();
            item["started"] = journal.Started();
            item["files"] = journal.Entries().size();
            item["ended"] = journal.Ended();
        } catch (const std::exception& error) {
            item["error"] = error.what();
        }
        // Set outside the try block, so an unreadable journal has this key as well.
        item["in_use"] = listing->InUse;
        journals.push_back(item);
    }
    if (options.json) {
        std::cout << DumpJson(journals) << '\n';
        return kExitOk;
    }
    for (const Json& item : journals) {
        // An item with an error may lack the keys read below, so it has to leave the loop here.
        if (item.contains("error")) {
            std::cout << item["journal"].get<std::string>() << "  (" << item["error"].get<std::string>()
                      << ")\n";
            continue;
        }
        std::cout << item["journal"].get<std::string>() << "  " << item["started"].get<std::string>() << "  "
                  << ReadablePath(item["command"].get<std::string>()) << "  " << item["files"].get<size_t>()
                  << " files" << (item["ended"].get<bool>() ? "" : "  interrupted")
                  << (item["in_use"].get<bool>() ? "  running" : "") << '\n';
    }
    return kExitOk;
}

// The journal named, or the newest one that no running program holds.
std::optional<std::filesystem::path> ChosenJournal(const UndoOptions& options) {
    if (!options.journal.empty()) return std::filesystem::path(options.journal);
    const auto listings = ListJournals(DefaultJournalFolder());
    // The listing runs from oldest to newest, hence the walk from its end. With journals A, B and
    // C, where C is held by a running program, B is chosen.
    for (auto listing = listings.rbegin(); listing != listings.rend(); ++listing)
        if (!listing->InUse) return listing->Path;
    return std::nullopt;
}

// Every journal of a run that never ended, for --recover without a journal named.
std::vector<std::filesystem::path> UnendedJournals() {
    std::vector<std::filesystem::path> found;
    for (const JournalListing& listing : ListJournals(DefaultJournalFolder())) {
        // A journal in use may lack its end only because its run is still going, so it says
        // nothing about torn files.
        if (listing.InUse) continue;
        try {
            if (!JournalFile(listing.Path).Ended()) found.push_back(listing.Path);
        } catch (const std::exception&) {
            // Not a journal that can be read: nothing to mend from it.
        }
    }
    return found;
}

// Totals over all journals of one undo, which Carry adds to. On a dry run "written" counts the
// files that would be written.
struct Outcome {
    Json files = Json::array();
    size_t written = 0;
    size_t left = 0;
    size_t failed = 0;
};

// Carries out the plan of one journal, adding what became of each file to `outcome`.
void Carry(const JournalFile& journal, const UndoPlan& plan, const UndoOptions& options, Journal* own,
           Outcome& outcome) {
    // One slot for each file of the plan, filled only when writing that file failed; on a dry run
    // they all stay empty.
    std::vector<std::optional<std::string>> errors(plan.Files.size());
    if (!options.dryRun) {
        SaveRunRequest request;
        request.OnFailure = FailurePolicy::GoOnWithNext;
        request.Journal = own;
        ApplyTestSeam(request);
        // Maps positions among the files to write back to positions in the plan, since the
        // outcomes count only the former. If plan files 0, 2 and 3 are to be written, this holds
        // {0, 2, 3}, and an outcome with index 1 belongs in errors[2].
        std::vector<size_t> written;
        for (size_t i = 0; i < plan.Files.size(); ++i)
            if (plan.Files[i].Write) written.push_back(i);
        ProgressBar progress(written.size());
        ApplyUndo(journal, plan, request, [&](const FileOutcome& file) {
            errors[written[file.Index]] = file.Error;
            progress.Show(file.Index + 1, file.File);
        });
    }
    // Reports after the work is done and over the whole plan, so files left alone are listed too,
    // in the plan's order.
    for (size_t i = 0; i < plan.Files.size(); ++i) {
        const UndoFile& file = plan.Files[i];
        std::string action = file.Write ? (options.dryRun ? "would write" : "written") : "left";
        // Overrides the word chosen above; such a file counts as failed and not as written.
        if (errors[i]) {
            action = "failed";
            ReportFailure(file.Path, *errors[i]);
            ++outcome.failed;
        } else {
            ++(file.Write ? outcome.written : outcome.left);
        }
        Json item{{"file", ReadablePath(file.Path)},
                  {"state", StateName(file.State)},
                  {"action", action},
                  {"why", errors[i] ? *errors[i] : file.Why},
                  {"journal", ReadablePath(journal.Path().string())}};
        if (!options.json)
            std::cout << action << "  " << item["file"].get<std::string>() << "  (" << file.Why << ")\n";
        outcome.files.push_back(std::move(item));
    }
}

// Chooses the journals, reads them, starts a journal of its own, then plans and carries out one
// journal after the other. Problems with single journals or files set the status and let the rest
// go on; having no journal to choose, or failing to start its own, ends the run.
int Run(const UndoOptions& options) {
    std::vector<std::filesystem::path> journals;
    // Plain --recover takes every run that never ended, while --last or a named journal narrows it
    // to one. Finding none here is no error: the run goes on and reports zero files.
    if (options.recover && options.journal.empty() && !options.last) {
        journals = UnendedJournals();
    } else if (const auto chosen = ChosenJournal(options)) {
        journals.push_back(*chosen);
    } else {
        std::cerr << "sleevit-cli: there is no journal to undo\n";
        return kExitFailure;
    }
    int status = kExitOk;
    // The journals are opened before StartJournal, which prunes the folder and could otherwise
    // remove a chosen one first.
    std::vector<std::unique_ptr<JournalFile>> read;
    std::vector<std::string> files;
    for (const auto& path : journals) {
        try {
            read.push_back(std::make_unique<JournalFile>(path));
        } catch (const std::exception& error) {
            std::cerr << "sleevit-cli: " << error.what() << '\n';
            status = kExitFailure;
            continue;
        }
        for (const FileEntry& entry : read.back()->Entries()) files.push_back(entry.Path);
    }
    std::unique_ptr<Journal> own;
    // A dry run skips StartJournal altogether, so it prunes nothing either. The empty settings
    // path selects the program's own settings, and the empty list names no file to mend before the
    // plans are made.
    try {
        // An undo is a run of its own: it keeps a journal, so that it can be undone in turn.
        own = options.dryRun
                  ? nullptr
                  : StartJournal({options.recover ? "undo --recover" : "undo", !options.noJournal, {}}, {});
    } catch (const std::exception& error) {
        std::cerr << "sleevit-cli: " << error.what() << '\n';
        return kExitFailure;
    }
    Outcome outcome;
    // Each plan is made only after the journal before it has been carried out, so a file named in
    // two journals is planned after its first change and not before it.
    for (const auto& journal : read) {
        const UndoPlan plan = options.recover ? PlanRecovery(*journal, options.old) : PlanUndo(*journal);
        Carry(*journal, plan, options, own.get(), outcome);
    }
    // Comes before the summary and the return because closing can still change the status. The
    // object itself lives on, as its path is read below.
    EndJournal(own.get(), status);
    if (outcome.failed > 0) status = kExitFailure;
    if (options.json) {
        Json summary{{"written", outcome.written},
                     {"left", outcome.left},
                     {"failed", outcome.failed},
                     {"dry_run", options.dryRun}};
        // StartJournal hands back a journal even when opening it failed, so a non-null pointer
        // alone does not prove there is a path to show.
        if (own && !own->Path().empty()) summary["journal"] = ReadablePath(own->Path().string());
        std::cout << DumpJson(Json{{"files", outcome.files}, {"summary", summary}}) << '\n';
    } else {
        std::cout << outcome.written << (options.dryRun ? " files would be written, " : " files written, ")
                  << outcome.left << " left as they are, " << outcome.failed << " failed\n";
    }
    return status;
}

}  // namespace

void AddUndoCommand(CLI::App& app, int& status) {
    // Shared with the callback, which CLI11 runs after this function has returned.
    auto options = std::make_shared<UndoOptions>();
    auto* command =
        app.add_subcommand("undo", "Put back what a run changed, from its journal (default: the last run)");
    command->add_flag("--dry-run", options->dryRun, "Say what would be done; write nothing");
    command->add_flag("--json", options->json, "Print JSON");
    auto* list = command->add_flag("--list", options->list, "List the journals, newest first");
    auto* last = command->add_flag("--last", options->last, "Undo the last run (the default)");
    auto* recover = command->add_flag("--recover", options->recover,
                                      "Mend the files a run cut short left torn (every run that never ended, "
                                      "or the one named): their new tag "
                                      "written again");
    command->add_flag("--old", options->old, "With --recover: write their old tag instead")->needs(recover);
    command->add_flag("--no-journal", options->noJournal,
                      "Keep no journal of this undo: it cannot be undone");
    auto* journal = command->add_option("JOURNAL", options->journal, "A journal file (see --list)");
    // An exclusion works in both directions, so naming it on one side is enough. --last and
    // --recover may be combined; see Run.
    list->excludes(last)->excludes(journal)->excludes(recover);
    last->excludes(journal);
    command->callback([options, &status] { status = options->list ? List(*options) : Run(*options); });
}

}  // namespace sleevit::cli
