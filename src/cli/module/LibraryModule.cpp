// The library commands' work. Loaded by sleevit-cli only when `library` runs.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "cli/Batch.h"
#include "cli/Json.h"
#include "cli/LibraryCommand.h"
#include "cli/RunJournal.h"
#include "cli/TestSeam.h"
#include "library/ApplyFill.h"
#include "library/CollectionWalk.h"
#include "library/FillPlan.h"
#include "library/OnlineCovers.h"
#include "library/Scan.h"
#include "platform/TempFolder.h"
#include "platform/StrToInt.h"
#include "platform/Text.h"
#include "settings/PasswordProtection.h"
#include "settings/Settings.h"

namespace sleevit::cli {
namespace {

std::string Shown(const std::filesystem::path& path) { return ReadablePath(path.string()); }

// A cover without Info gets width and height 0 and progressive false, so readers of the JSON find
// the same keys for every cover.
Json CoverJson(const AlbumCover& cover) {
    Json json{{"source", cover.Origin == CoverOrigin::Embedded ? "embedded" : "folder"},
              {"path", Shown(cover.Path)}};
    json["width"] = cover.Info ? cover.Info->Width : 0;
    json["height"] = cover.Info ? cover.Info->Height : 0;
    json["bytes"] = cover.Bytes;
    json["progressive"] = cover.Info && cover.Info->Progressive;
    json["in_files"] = cover.InFiles;
    return json;
}

Json AlbumJson(const Album& album) {
    Json files = Json::array();
    for (const TrackFile& file : album.Files) files.push_back(Shown(file.Path));
    Json covers = Json::array();
    for (const AlbumCover& cover : album.Covers) covers.push_back(CoverJson(cover));
    return Json{{"key", album.Key},     {"artist", album.Artist},
                {"album", album.Title}, {"folder", Shown(album.Folder)},
                {"files", files},       {"state", StateName(album.State)},
                {"covers", covers},     {"findings", album.Findings}};
}

// ByState runs parallel to kAlbumStates: entry i counts the albums in state i. States with a count
// of 0 are kept here, unlike in SummaryLine.
Json SummaryJson(const ScanSummary& summary) {
    Json byState = Json::object();
    for (size_t i = 0; i < kAlbumStates.size(); ++i)
        byState[std::string(StateName(kAlbumStates[i]))] = summary.ByState[i];
    return Json{{"albums", summary.Albums}, {"files", summary.Files}, {"by_state", byState}};
}

// "missing  Fleetwood Mac - Rumours  (11 files, /music/Rumours)"; text from tags shown readable.
std::string AlbumLine(const Album& album) {
    constexpr size_t kStateWidth = 15;  // "not-player-safe"
    std::string state(StateName(album.State));
    // The max keeps resize from cutting a state name longer than the column. "missing" has 7
    // characters and gets 8 blanks.
    state.resize(std::max(state.size(), kStateWidth), ' ');
    const size_t files = album.Files.size();
    return state + "  " + ReadablePath(album.Artist) + " - " + ReadablePath(album.Title) + "  (" +
           std::to_string(files) + (files == 1 ? " file, " : " files, ") + Shown(album.Folder) + ")";
}

// Leaves out states without albums. The first state shown follows a colon and the later ones a
// comma, as in "5 albums, 60 files: 5 missing"; with no albums the line ends after the file count.
std::string SummaryLine(const ScanSummary& summary) {
    std::string line =
        std::to_string(summary.Albums) + " albums, " + std::to_string(summary.Files) + " files";
    std::string separator = ": ";
    for (size_t i = 0; i < kAlbumStates.size(); ++i) {
        if (summary.ByState[i] == 0) continue;
        line +=
            separator + std::to_string(summary.ByState[i]) + " " + std::string(StateName(kAlbumStates[i]));
        separator = ", ";
    }
    return line;
}

void ReportUnread(const ScanResult& result) {
    for (const UnreadFile& file : result.Unread)
        std::cerr << "sleevit-cli: " << Shown(file.Path) << ": " << file.Error << '\n';
}

std::vector<std::filesystem::path> Folders(const LibraryOptions& options) {
    return {options.folders.begin(), options.folders.end()};
}

// A settings file named by the user is still paired with the program's default key file.
SettingsRecord LoadSettingsFrom(const std::string& path) {
    if (path.empty()) return SettingsFile().LoadSettings();
    return SettingsFile(path, DefaultKeyFilePath()).LoadSettings();
}

// What the scan of the folders the options name looks at: the player-safe check within the
// settings' limits.
ScanOptions ScanOptionsOf(const LibraryOptions& options, const SettingsRecord& settings) {
    // Both scan and fill build their options here, so the same minimum edge and the same limits
    // decide an album's state in either command.
    ScanOptions scan;
    scan.Folders = Folders(options);
    scan.MinEdge = options.minEdge;
    scan.PlayerSafeCheck = PlayerSafeFileCheck(PlayerSafeSettings(settings));
    return scan;
}

// The text form prints from the callback while the scan runs, whereas the JSON form has to wait
// for the result to print one complete document. Files that could not be read are reported and
// make the exit status a failure, but the albums are still shown.
int RunScan(const LibraryOptions& options) {
    const ScanOptions scan = ScanOptionsOf(options, LoadSettingsFrom(options.settingsPath));
    ScanCallbacks callbacks;
    // The text form shows each album as soon as it is found.
    if (!options.json)
        callbacks.AlbumFound = [](const Album& album) { std::cout << AlbumLine(album) << '\n'; };
    const ScanResult result = ScanCollection(scan, callbacks);
    ReportUnread(result);
    const ScanSummary summary = result.Summary();
    if (options.json) {
        Json albums = Json::array();
        for (const Album& album : result.Albums) albums.push_back(AlbumJson(album));
        std::cout << DumpJson(Json{{"albums", albums}, {"summary", SummaryJson(summary)}}) << '\n';
    } else {
        std::cout << SummaryLine(summary) << '\n';
    }
    return result.Unread.empty() ? kExitOk : kExitFailure;
}

// Ctrl+C and SIGTERM ask the run to stop between albums: a thread of its own waits for them
// (blocked everywhere else), so the request is made outside a signal handler.
class StopOnSignals {
public:
    // The signals are blocked before the waiter starts, because a new thread inherits the mask of
    // the thread that creates it. Threads this one starts later inherit it too, so SIGINT and
    // SIGTERM stay pending until sigtimedwait takes them. In a thread that left them unblocked,
    // their default action would end the process in the middle of a write.
    StopOnSignals() {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
        waiter_ = std::jthread([this] {
            // A tenth of a second: the wait has to end now and then so that done_ is looked at,
            // and this bounds how long the destructor waits for the thread.
            const timespec pause{0, 100'000'000};
            while (!done_) {
                // sigtimedwait gives the signal's number, or -1 when the time is up. A second
                // Ctrl+C repeats the request without further effect.
                if (sigtimedwait(&signals_, nullptr, &pause) > 0) stop_.request_stop();
            }
        });
    }
    // The flag has to be set before the join, or the loop would never end. The old mask comes back
    // last, so a signal still pending then is delivered under the caller's own rules.
    ~StopOnSignals() {
        done_ = true;
        waiter_.join();
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    // The waiter thread holds a pointer to this object, so it must stay where it was built.
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;
    std::stop_token Token() const { return stop_.get_token(); }
    bool Requested() const { return stop_.stop_requested(); }

private:
    sigset_t signals_{};
    sigset_t previous_{};
    std::stop_source stop_;
    std::atomic<bool> done_ = false;
    std::jthread waiter_;
};

// Splits at commas and keeps the order given: "folder,deezer" gives Folder, then Deezer. Words
// must match exactly, so "folder, deezer" is refused because the blank belongs to the second word.
// The word "musicbrainz" selects the CoverArtArchive source. An empty list is accepted and gives
// no sources; nullopt means an unknown word, which RunFill turns into a usage error.
std::optional<std::vector<CandidateSource>> ReadSources(const std::string& list) {
    std::vector<CandidateSource> sources;
    std::stringstream words(list);
    for (std::string word; std::getline(words, word, ',');) {
        if (word == "folder")
            sources.push_back(CandidateSource::Folder);
        else if (word == "musicbrainz")
            sources.push_back(CandidateSource::CoverArtArchive);
        else if (word == "deezer")
            sources.push_back(CandidateSource::Deezer);
        else
            return std::nullopt;
    }
    return sources;
}

// The Url decides how the candidate is located: an item has either "url" or "path", never both.
// Where makes the same choice for the text form.
Json CandidateJson(const Candidate& candidate) {
    Json json{{"source", SourceName(candidate.Source)}};
    if (candidate.Url.empty())
        json["path"] = Shown(candidate.Path);
    else
        json["url"] = ReadablePath(candidate.Url);
    json["width"] = candidate.Width();
    json["height"] = candidate.Height();
    json["bytes"] = candidate.Bytes;
    json["score"] = candidate.Score;
    if (!candidate.Title.empty()) json["title"] = candidate.Title;
    if (!candidate.Rejected.empty()) json["rejected"] = candidate.Rejected;
    return json;
}

std::string Size(const Candidate& candidate) {
    return std::to_string(candidate.Width()) + "x" + std::to_string(candidate.Height());
}

std::string Where(const Candidate& candidate) {
    return candidate.Url.empty() ? Shown(candidate.Path) : ReadablePath(candidate.Url);
}

// Refers to the scan and the plan without owning them, so both must outlive it. The outcome stays
// null when nothing was carried out, on a dry run or after a stopped plan, and that is how the
// printing functions tell a plan from a finished run.
struct FillReport {
    const ScanResult& scan;
    const FillPlan& plan;
    const FillOutcome* applied = nullptr;
};

// Finds the outcome by the album's index in the scan. Null means that nothing was applied or that
// the outcome has no entry for this album; callers then leave out the file counts.
const AlbumFilled* FilledOf(const FillReport& report, size_t album) {
    if (report.applied == nullptr) return nullptr;
    for (const AlbumFilled& filled : report.applied->Albums)
        if (filled.Album == album) return &filled;
    return nullptr;
}

Json FillAlbumJson(const FillReport& report, const AlbumPlan& albumPlan) {
    // The plan names albums by their index in the scan, so a plan can be read only together with
    // the scan it was made from.
    const Album& album = report.scan.Albums[albumPlan.Album];
    Json json{{"key", album.Key},
              {"artist", album.Artist},
              {"album", album.Title},
              {"folder", Shown(album.Folder)},
              {"state", StateName(album.State)},
              {"action", ActionName(albumPlan.Action)}};
    if (albumPlan.Action == PlanAction::Fill && albumPlan.Chosen) {
        Json chosen = CandidateJson(albumPlan.Candidates[*albumPlan.Chosen]);
        // Score and title remain in the candidates list below, which holds the chosen cover as
        // well; here the reason takes their place.
        chosen.erase("score");
        chosen.erase("title");
        chosen["why"] = albumPlan.Why;
        json["chosen"] = chosen;
    } else {
        json["why"] = albumPlan.Why;
    }
    Json candidates = Json::array();
    for (const Candidate& candidate : albumPlan.Candidates) candidates.push_back(CandidateJson(candidate));
    json["candidates"] = candidates;
    // These keys exist only when the fill was carried out, so their absence marks an album that
    // was merely planned.
    if (const AlbumFilled* filled = FilledOf(report, albumPlan.Album)) {
        json["files_written"] = filled->Written;
        json["files_failed"] = filled->Failed;
        json["files_unchanged"] = filled->Unchanged;
        json["done"] = filled->Done;
    }
    return json;
}

// "fill    Fleetwood Mac - Tusk  <- coverartarchive 1200x1200 (exact release), 12 files written"
void PrintAlbum(const FillReport& report, const AlbumPlan& albumPlan) {
    const Album& album = report.scan.Albums[albumPlan.Album];
    std::string action(ActionName(albumPlan.Action));
    // Six columns: "fill" gets two blanks here and two more below, as in the example above. A
    // longer name would be cut.
    action.resize(6, ' ');
    std::cout << action << "  " << ReadablePath(album.Artist) << " - " << ReadablePath(album.Title) << "  ";
    if (albumPlan.Action == PlanAction::Fill && albumPlan.Chosen) {
        const Candidate& chosen = albumPlan.Candidates[*albumPlan.Chosen];
        std::cout << "<- " << SourceName(chosen.Source) << ' ' << Size(chosen) << " (" << albumPlan.Why
                  << ")";
        if (const AlbumFilled* filled = FilledOf(report, albumPlan.Album)) {
            if (!filled->Done)
                std::cout << ", not reached";
            else
                std::cout << ", " << filled->Written << " files written"
                          << (filled->Failed ? ", " + std::to_string(filled->Failed) + " failed" : "");
        }
        std::cout << '\n';
        return;
    }
    std::cout << '(' << albumPlan.Why << ")\n";
    // Only an unsure album goes on to list its candidates, with the scores and the reasons for
    // rejection a user needs to decide.
    if (albumPlan.Action != PlanAction::Unsure) return;
    for (const Candidate& candidate : albumPlan.Candidates)
        std::cout << "        " << SourceName(candidate.Source) << ' ' << Size(candidate) << " score "
                  << candidate.Score << "  " << Where(candidate)
                  << (candidate.Rejected.empty() ? "" : "  (" + candidate.Rejected + ")") << '\n';
}

Json FillSummaryJson(const FillReport& report, const RequestCounts& requests, bool dryRun,
                     const Journal* journal) {
    // Indexed by the numeric value of PlanAction, so the enum's values must stay within 0 to 2; a
    // fourth action needs a larger array and a key of its own below.
    size_t counts[3] = {};
    for (const AlbumPlan& albumPlan : report.plan.Albums) ++counts[static_cast<size_t>(albumPlan.Action)];
    Json summary{{"albums", report.plan.Albums.size()},
                 {"fill", counts[static_cast<size_t>(PlanAction::Fill)]},
                 {"unsure", counts[static_cast<size_t>(PlanAction::Unsure)]},
                 {"skip", counts[static_cast<size_t>(PlanAction::Skip)]},
                 {"dry_run", dryRun}};
    // Without an outcome the counts are 0 and not left out, because FillSummaryLine reads these
    // keys without testing for them.
    summary["files_written"] = report.applied ? report.applied->Written : 0;
    summary["files_failed"] = report.applied ? report.applied->Failed : 0;
    // Either phase may have been cut short: the planning, or the writing after a complete plan.
    summary["stopped"] = report.plan.Stopped || (report.applied && report.applied->Stopped);
    summary["requests"] = Json{{"musicbrainz", requests.MusicBrainz},
                               {"coverartarchive", requests.CoverArtArchive},
                               {"deezer", requests.Deezer},
                               {"covers", requests.Covers}};
    if (journal && !journal->Path().empty()) summary["journal"] = Shown(journal->Path());
    return summary;
}

// Works from the JSON summary and not from the report, so the text and JSON forms cannot show
// different counts. A full run reads like "40 albums: 12 fill, 3 unsure, 25 skip; 140 files
// written"; a dry run ends after the skips with a note that nothing was written. The failures, the
// early stop and the journal appear only when there is something to say.
std::string FillSummaryLine(const Json& summary) {
    std::string line = std::to_string(summary["albums"].get<size_t>()) +
                       " albums: " + std::to_string(summary["fill"].get<size_t>()) + " fill, " +
                       std::to_string(summary["unsure"].get<size_t>()) + " unsure, " +
                       std::to_string(summary["skip"].get<size_t>()) + " skip; ";
    if (summary["dry_run"].get<bool>()) return line + "dry run, nothing written";
    line += std::to_string(summary["files_written"].get<size_t>()) + " files written";
    if (summary["files_failed"].get<size_t>() > 0)
        line += ", " + std::to_string(summary["files_failed"].get<size_t>()) + " failed";
    if (summary["stopped"].get<bool>()) line += "; stopped before the end";
    if (summary.contains("journal")) line += "; journal " + summary["journal"].get<std::string>();
    return line;
}

// A separate walk just for the paths, because StartJournal needs them before ScanCollection has
// run.
std::vector<std::string> ScannedFiles(const std::vector<std::filesystem::path>& folders) {
    std::vector<std::string> files;
    for (const CollectionFolder& folder : WalkCollection(folders))
        for (const auto& file : folder.Mp3Files) files.push_back(file.string());
    return files;
}

// Goes through fixed stages: check the sources, start the journal, scan, plan, apply, close the
// journal, report. After the source check a stage that fails or is stopped only sets the status,
// so the report still comes out unless an exception ends the run.
int RunFill(const LibraryOptions& options) {
    const auto sources = ReadSources(options.sources);
    if (!sources) {
        std::cerr << "sleevit-cli: --sources takes folder, musicbrainz and deezer, separated by commas\n";
        return kExitUsage;
    }
    const SettingsRecord settings = LoadSettingsFrom(options.settingsPath);
    // Built before the journal and the scan, so threads started from here on inherit the blocked
    // signals. A Ctrl+C while files are being mended takes effect when the scan receives the
    // token.
    const StopOnSignals signals;
    int status = kExitOk;
    const std::vector<std::filesystem::path> folders = Folders(options);
    // Journals the settings no longer keep go first, and files an earlier run left torn are
    // mended before anything reads them.
    const std::unique_ptr<Journal> journal =
        StartJournal({"library fill", !options.dryRun && !options.noJournal, options.settingsPath},
                     options.dryRun ? std::vector<std::string>{} : ScannedFiles(folders));
    const ScanResult scan = ScanCollection(ScanOptionsOf(options, settings), {}, signals.Token());
    ReportUnread(scan);
    if (!scan.Unread.empty()) status = kExitFailure;

    // Downloaded candidates live only as long as the run.
    const TempFolder candidates = TempFolder::MakePrivate();
    // Declared after the temporary folder whose path it is given, so it is destroyed before the
    // folder is.
    OnlineCovers online(CoverSearchSettings(settings, candidates.Path()), ProxyOf(settings),
                        candidates.Path());
    PlanOptions planOptions;
    planOptions.MinEdge = options.minEdge;
    planOptions.Force = options.force;
    planOptions.AcceptUnsure = options.acceptUnsure;
    planOptions.Sources = *sources;
    planOptions.CandidateFolder = candidates.Path();
    // With folder as the only source PlanFill gets a null pointer and has nothing to ask online
    // with. The object is built regardless, because the summary reads its request counts.
    const bool asksOnline = std::any_of(sources->begin(), sources->end(),
                                        [](CandidateSource s) { return s != CandidateSource::Folder; });
    const FillPlan plan = PlanFill(scan, planOptions, asksOnline ? &online : nullptr, {}, signals.Token());

    FillReport report{scan, plan};
    // Declared outside the block below because report.applied points to it until the last line is
    // printed.
    FillOutcome applied;
    // A plan that was stopped is not carried out even in part; its albums are still reported, with
    // "stopped" set and a failure status.
    if (!options.dryRun && !plan.Stopped) {
        SaveRunRequest request;
        request.OnFailure = FailurePolicy::GoOnWithNext;
        request.Journal = journal.get();
        ApplyTestSeam(request);
        // Counts just the files of albums to be filled, the number the progress bar runs up to.
        // The counter done runs on across albums to match it.
        size_t total = 0;
        for (const AlbumPlan& albumPlan : plan.Albums)
            if (albumPlan.Action == PlanAction::Fill) total += scan.Albums[albumPlan.Album].Files.size();
        ProgressBar progress(total);
        size_t done = 0;
        const auto playerSafe =
            options.playerSafe ? std::optional(PlayerSafeSettings(settings)) : std::nullopt;
        applied = ApplyFill(
            scan, plan, request, playerSafe,
            [&](const FileOutcome& file) {
                // The bar is cleared first so that the message does not land on the same terminal
                // line; Show then draws it again, and a failed file counts as done too.
                if (file.Error) {
                    progress.Clear();
                    ReportFailure(file.File, *file.Error);
                }
                progress.Show(++done, file.File);
            },
            {}, signals.Token());
        report.applied = &applied;
        if (applied.Failed > 0 || applied.Stopped) status = kExitFailure;
    }
    if (plan.Stopped) status = kExitFailure;
    // Placed after the last write and before the return, since a failure to close changes the
    // status. The journal object stays alive for the summary, which shows its path.
    EndJournal(journal.get(), status);

    const Json summary = FillSummaryJson(report, online.Counts(), options.dryRun, journal.get());
    if (options.json) {
        Json albums = Json::array();
        for (const AlbumPlan& albumPlan : plan.Albums) albums.push_back(FillAlbumJson(report, albumPlan));
        std::cout << DumpJson(Json{{"albums", albums}, {"summary", summary}}) << '\n';
    } else {
        for (const AlbumPlan& albumPlan : plan.Albums) PrintAlbum(report, albumPlan);
        std::cout << FillSummaryLine(summary) << '\n';
    }
    return status;
}

}  // namespace
}  // namespace sleevit::cli

// No exception leaves the module: its failures are printed here, like every command's.
extern "C" __attribute__((visibility("default"))) int sleevit_cli_library(
    const sleevit::cli::LibraryOptions& options) noexcept {
    // The function is noexcept, so an exception that got past this block would end the whole
    // program through std::terminate instead of giving an exit status.
    try {
        if (options.command == "scan") return sleevit::cli::RunScan(options);
        if (options.command == "fill") return sleevit::cli::RunFill(options);
        // Reached when the command matches neither name, so a new library subcommand has to be
        // added here as well as to the command line.
        return sleevit::cli::kExitFailure;
    } catch (const std::exception& error) {
        std::cerr << "sleevit-cli: " << error.what() << '\n';
        return sleevit::cli::kExitFailure;
    }
}
