// search: one result page of a cover source, as the window requests it, with the covers saved
// into a folder. The options are read here; the search itself runs in the search module.
#include "cli/SearchCommand.h"

#include <memory>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "cli/Commands.h"
#include "cli/Modules.h"
#include "search/StoreList.h"

namespace sleevit::cli {

void AddSearchCommand(CLI::App& app, int& status) {
    // CLI11 runs the callback while parsing, after this function has returned, so the options live
    // in a shared_ptr that the lambda copies. The status is held by reference and has to outlive
    // the parse.
    auto options = std::make_shared<SearchOptions>();
    auto* command =
        app.add_subcommand("search", "Search a cover source for covers and save them into OUTDIR");
    const std::vector<std::string> names(kSourceNames.begin(), kSourceNames.end());
    command
        ->add_option(
            "--source", options->source,
            CLI::detail::join(names, ", ") + " (default: the source the settings' AmazonIndex selects)")
        ->check(CLI::IsMember(names));
    // Help text and range check both derive from kStoreCount, so they stay in step when the number
    // of stores changes.
    command
        ->add_option("--store", options->store,
                     "Catalogue store 0.." + std::to_string(kStoreCount - 1) + "; implies --source store")
        ->check(CLI::Range(0, kStoreCount - 1));
    command->add_option("--page", options->page, "Result page")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    command->add_option("--settings", options->settingsPath,
                        "Settings file (default: the program's own, see the manual page)");
    command->add_flag("--json", options->json, "Print a JSON array of {title, ean, cover}");
    command->add_option("ARTIST", options->artist, "Artist words")->required();
    command->add_option("ALBUM", options->album, "Album words")->required();
    command->add_option("OUTDIR", options->outDir, "Folder for cover<N>.jpg")
        ->required()
        ->check(CLI::ExistingDirectory);
    command->callback([options, &status] {
        // The store is -1 unless --store was given, so store 0 counts as a choice. "--store 0"
        // alone passes, and so does "--store 0 --source store"; with another source it is a usage
        // error.
        if (options->store >= 0 && !options->source.empty() && options->source != "store")
            throw CLI::ValidationError("--store", "a store number goes with --source store only");
        // Loaded only once the options have passed their checks; a null entry becomes the failure
        // status.
        auto* search = LoadEntry<SearchEntry>(kSearchModuleName, kSearchEntryName);
        status = search ? search(*options) : kExitFailure;
    });
}

}  // namespace sleevit::cli
