// library scan and library fill: what every album of a collection has for a cover, and the best
// front cover for those that lack one. The options are read here; the work runs in the library
// module.
#include "cli/LibraryCommand.h"

#include <memory>

#include "cli/Batch.h"
#include "cli/Commands.h"
#include "cli/Modules.h"

namespace sleevit::cli {
namespace {

// Shared by scan and fill, so that both take folders on the same terms. A folder that does not
// exist is refused while parsing, before the module is loaded.
void AddFolders(CLI::App& command, LibraryOptions& options) {
    command.add_option("FOLDER", options.folders, "Folders of the collection")
        ->required()
        ->check(CLI::ExistingDirectory);
}

// The default shown in the help is the value minEdge holds at this moment, 500. Both ends of the
// range are accepted, so 0 is refused and 1 is not.
void AddMinEdge(CLI::App& command, LibraryOptions& options) {
    command.add_option("--min-edge", options.minEdge, "Smallest longest edge of a good cover, in pixels")
        ->capture_default_str()
        ->check(CLI::Range(1, 100000));
}

// Without the option settingsPath stays empty.
void AddSettings(CLI::App& command, LibraryOptions& options) {
    command.add_option("--settings", options.settingsPath,
                       "Settings file (default: the program's own, see the manual page)");
}

}  // namespace

// Both subcommands bind to one shared LibraryOptions. That works because a single one of them runs
// per call; flags bound only by fill keep their defaults under scan.
void AddLibraryCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<LibraryOptions>();
    auto* library = app.add_subcommand("library", "Work on a whole collection, album by album");
    // Exactly one subcommand must follow: "library" alone is a usage error.
    library->require_subcommand(1);

    auto* scan = library->add_subcommand("scan", "List every album with the covers it has and its state");
    scan->add_flag("--json", options->json, "Print JSON");
    AddMinEdge(*scan, *options);
    AddSettings(*scan, *options);
    AddFolders(*scan, *options);

    auto* fill = library->add_subcommand("fill", "Give every album that lacks one its best front cover");
    fill->add_flag("--dry-run", options->dryRun,
                   "Find and rank the covers and print the plan; write nothing");
    fill->add_flag(
        "--force", options->force,
        "Also replace the covers of small, differs and not-player-safe albums (never by a smaller one)");
    fill->add_flag("--accept-unsure", options->acceptUnsure,
                   "Also fill the albums whose best cover is unsure");
    AddMinEdge(*fill, *options);
    fill->add_option("--sources", options->sources, "Where covers are looked for, cheapest first")
        ->capture_default_str();
    fill->add_flag("--player-safe", options->playerSafe,
                   "Embed each chosen cover player-safe (a baseline JPEG within the settings' MaxEdge and "
                   "MaxBytes, in a frame every player reads); a folder image itself stays as it is");
    AddSettings(*fill, *options);
    fill->add_flag("--no-journal", options->noJournal, kNoJournalHelp);
    fill->add_flag("--json", options->json, "Print JSON");
    AddFolders(*fill, *options);

    // One callback body serves both commands. `command` is captured by value, since the loop
    // variable is gone when the callback runs; the CLI::App it points to belongs to its parent.
    for (CLI::App* command : {scan, fill}) {
        command->callback([options, command, &status] {
            // The name, "scan" or "fill", is how the module learns which of the two to run.
            options->command = command->get_name();
            // Loaded inside the callback, so help texts and parse errors never need the module. On
            // null the loader has already printed the reason, and only the status is left to set.
            auto* entry = LoadEntry<LibraryEntry>(kLibraryModuleName, kLibraryEntryName);
            status = entry ? entry(*options) : kExitFailure;
        });
    }
}

}  // namespace sleevit::cli
