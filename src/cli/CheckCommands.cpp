// check and repair: what keeps players from showing each file's cover, and mending it.
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/PlayerSafeOptions.h"
#include "cli/RunJournal.h"
#include "cli/TestSeam.h"
#include "embed/TagRepair.h"
#include "platform/Text.h"

namespace sleevit::cli {
namespace {

// Filled by the parser and read later in the callback, which shares ownership because the function
// that binds the options has returned by then. check binds neither dryRun nor noJournal, so both
// stay false there.
struct FileOptions {
    std::vector<std::string> files;
    bool json = false;
    bool dryRun = false;
    bool noJournal = false;
    LimitOptions limits;
};

Json FindingsJson(const std::vector<Finding>& findings) {
    // Starting from an explicit array makes a file without findings print as [] and not as null.
    Json list = Json::array();
    for (const Finding& finding : findings)
        list.push_back({{"key", finding.Key()}, {"detail", finding.Detail}});
    return list;
}

// One line per finding: "FILE: key: text", with `note` in front of the text.
void PrintFindings(const std::string& file, const std::vector<Finding>& findings,
                   const std::string& note = "") {
    for (const Finding& finding : findings)
        std::cout << ReadablePath(file) << ": " << finding.Key() << ": " << note << finding.Detail << '\n';
}

Json FailedJson(const std::string& file, const std::string& error) {
    return Json{{"file", ReadablePath(file)}, {"error", error}};
}

// Runs `work` on every file as RunBatch does; with --json, a file that failed is listed with its error.
int ForEachFile(const FileOptions& options, Json& all, const std::function<Json(const std::string&)>& work) {
    return RunBatch(options.files, [&](const std::string& file) {
        try {
            all.push_back(work(file));
        } catch (const std::exception& error) {
            // The entry is added here and the exception passed on, because RunBatch still has to
            // report it on stderr and turn the status into a failure. `work` throws before its own
            // push_back happens, so a file never gets two entries.
            all.push_back(FailedJson(file, error.what()));
            throw;
        }
    });
}

void PrintRepair(const std::string& file, const RepairReport& report) {
    PrintFindings(file, report.Changes);
    PrintFindings(file, report.Left, "left as it is: ");
}

Json RepairJson(const std::string& file, const RepairReport& report) {
    return Json{{"file", ReadablePath(file)},
                {"written", report.Written},
                {"changes", FindingsJson(report.Changes)},
                {"left", FindingsJson(report.Left)}};
}

// Every file mended through the run of saves, which keeps the journal: what a file's save
// replaces is on disk before the file is touched, so that `undo` can put it back.
int RepairAll(const FileOptions& options, const PlayerSafeLimits& limits, Json& all) {
    // Each file passes through two callbacks: `edit` examines it and hands over the save to make,
    // then the outcome callback reports how that went. They meet in `reports`, by the file's
    // index.
    SaveRunRequest request;
    request.Files = options.files;
    request.OnFailure = FailurePolicy::GoOnWithNext;
    ApplyTestSeam(request);
    int status = kExitOk;
    std::unique_ptr<Journal> journal;
    try {
        journal = StartJournal({"repair", !options.noJournal, options.limits.settingsPath}, options.files);
    } catch (const std::exception& error) {
        std::cerr << "sleevit-cli: " << error.what() << '\n';
        // Without a journal that could be started no file is touched. The caller goes on to print
        // `all`, so --json still gives a valid, empty array.
        return kExitFailure;
    }
    request.Journal = journal.get();
    // Sized for all files up front, so each index has its slot whether or not `edit` ever fills
    // it.
    std::vector<RepairReport> reports(options.files.size());
    ProgressBar progress(options.files.size());
    const FileEdit edit = [&](std::size_t index, const std::string& file, const std::function<void()>& read) {
        BegunRepair begun = BeginRepair(file, limits, read);
        // Kept before the save is made, so the report exists when the outcome arrives. Its Written
        // value is settled only then.
        reports[index] = std::move(begun.Report);
        EditedFile edited;
        // A file with nothing to save returns an EditedFile whose Save is empty.
        if (begun.Save) edited.Save.emplace(std::move(*begun.Save));
        return edited;
    };
    const JobSummary summary = RunSaves(request, edit, [&](const FileOutcome& outcome) {
        progress.Show(outcome.Index + 1, outcome.File);
        if (outcome.Error) {
            progress.Clear();
            ReportFailure(outcome.File, *outcome.Error);
            all.push_back(FailedJson(outcome.File, *outcome.Error));
            // A failed file is listed with its error alone; the changes planned for it are not
            // printed, as they did not come about.
            return;
        }
        RepairReport& report = reports[outcome.Index];
        // Reached only without an error, so planned changes count as written. For example, a file
        // with two changes gives true, and one with only entries in Left gives false.
        report.Written = !report.Changes.empty();
        if (!options.json) PrintRepair(outcome.File, report);
        all.push_back(RepairJson(outcome.File, report));
    });
    if (summary.Failed > 0) status = kExitFailure;
    // The journal is closed with the status of the whole run, after the last outcome is in.
    EndJournal(journal.get(), status);
    return status;
}

}  // namespace

// Registers the command only; the work runs in the callback when the parser has met "check".
// `status` is captured by reference and must outlive the parsing.
void AddCheckCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<FileOptions>();
    auto* command = app.add_subcommand(
        "check",
        "List what keeps players from showing each FILE's cover; exit status 1 when anything is found");
    command->add_flag("--json", options->json, "Print one JSON array of {file, findings: [{key, detail}]}");
    // An empty help text leaves --quality out, so check takes that limit from the settings.
    AddLimitOptions(*command, options->limits, "");
    command->add_option("FILE", options->files, "MP3 files")->required();
    command->callback([options, &status] {
        const PlayerSafeLimits limits = LimitsOf(options->limits, LoadCliSettings(options->limits));
        bool found = false;
        Json all = Json::array();
        const int failures = ForEachFile(*options, all, [&](const std::string& file) {
            const std::vector<Finding> findings = CheckFile(file, limits);
            // Gathered apart from the status of ForEachFile, which knows only of files that threw.
            // One file with findings is enough, and later clean files do not reset it.
            found = found || !findings.empty();
            if (!options->json) PrintFindings(file, findings);
            return Json{{"file", ReadablePath(file)}, {"findings", FindingsJson(findings)}};
        });
        if (options->json) std::cout << DumpJson(all) << '\n';
        // The condition groups as (found || failures != kExitOk). A readable file with one finding
        // therefore exits with 1, just as an unreadable one does.
        status = found || failures != kExitOk ? kExitFailure : kExitOk;
    });
}

// Limits are settled once, before the first file, so the whole run uses the same ones. A dry run
// takes the plain batch loop and starts no journal, which leaves --no-journal without effect
// there.
void AddRepairCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<FileOptions>();
    auto* command = app.add_subcommand("repair",
                                       "Mend what check finds, as far as the player-safe profile can; files "
                                       "without findings stay unwritten");
    command->add_flag("--dry-run", options->dryRun, "Print what would change and write nothing");
    command->add_flag("--no-journal", options->noJournal, kNoJournalHelp);
    command->add_flag(
        "--json", options->json,
        "Print one JSON array of {file, written, changes: [{key, detail}], left: [{key, detail}]}");
    AddLimitOptions(*command, options->limits, kPlayerSafeQualityHelp);
    command->add_option("FILE", options->files, "MP3 files")->required();
    command->callback([options, &status] {
        const PlayerSafeLimits limits = LimitsOf(options->limits, LoadCliSettings(options->limits));
        Json all = Json::array();
        if (!options->dryRun) {
            status = RepairAll(*options, limits, all);
        } else {
            // The status here tells only whether a file threw: findings that would be changed or
            // left do not make a dry run fail, unlike in check.
            status = ForEachFile(*options, all, [&](const std::string& file) {
                const RepairReport report = RepairFile(file, limits, true);
                if (!options->json) PrintRepair(file, report);
                return RepairJson(file, report);
            });
        }
        if (options->json) std::cout << DumpJson(all) << '\n';
    });
}

}  // namespace sleevit::cli
