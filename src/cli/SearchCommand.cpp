// search: one result page of a cover source, as the window requests it, with the covers saved
// into a folder.
#include <climits>
#include <iostream>
#include <memory>
#include <string>

#include "cli/Batch.h"
#include "cli/Commands.h"
#include "cli/Json.h"
#include "search/CoverSearch.h"
#include "settings/PasswordProtection.h"
#include "settings/Settings.h"

namespace sleevit::cli {
namespace {

struct SearchOptions {
    std::string artist;
    std::string album;
    std::string outDir;
    std::string settingsPath;
    std::string source;
    int store = -1;
    int page = 1;
    bool json = false;
};

SettingsRecord LoadSettingsFrom(const std::string& path) {
    if (path.empty()) return SettingsFile().LoadSettings();
    return SettingsFile(path, DefaultKeyFilePath()).LoadSettings();
}

// The entry of the store list to search: the one named on the command line, else the settings'
// choice. A store without its number is the settings' store, or the first one.
int StoreListEntry(const SearchOptions& options, const SettingsRecord& settings) {
    if (options.source == "musicbrainz") return kMusicBrainzEntry;
    if (options.source == "deezer") return kDeezerEntry;
    if (options.store >= 0) return options.store;
    if (options.source == "store")
        return settings.AmazonIndex >= 0 && settings.AmazonIndex < kStoreCount ? settings.AmazonIndex : 0;
    return settings.AmazonIndex;
}

int RunSearch(const SearchOptions& options) {
    const SettingsRecord settings = LoadSettingsFrom(options.settingsPath);
    CoverSearch search(CoverSearchSettings(settings, options.outDir));
    if (settings.ProxyEnabled && search.ApplyProxy(settings.Server, settings.Port, settings.User,
                                                   settings.Password) == ProxyOutcome::InvalidPort) {
        std::cerr << "sleevit-cli: the proxy port \"" << settings.Port << "\" of the settings is no number\n";
        return kExitFailure;
    }
    search.SetSearchPage(options.page);
    const int entry = StoreListEntry(options, settings);
    // An entry outside the list (a settings value from elsewhere) names no source, as in the window.
    const auto storeIndex = static_cast<uint8_t>(entry >= 0 && entry < kStoreListSize ? entry : UINT8_MAX);
    const SearchOutcome outcome = search.SearchCovers(options.artist, options.album, storeIndex);
    if (!outcome) {
        std::cerr << "sleevit-cli: the search failed: " << outcome.Error << '\n';
        return kExitFailure;
    }
    Json rows = Json::array();
    for (const CoverRow& row : search.Rows()) {
        if (!row.CoverError.empty())
            std::cerr << "sleevit-cli: " << row.Title << ": no cover: " << row.CoverError << '\n';
        rows.push_back({{"title", row.Title}, {"ean", row.EAN}, {"cover", row.CoverPath.string()}});
    }
    if (options.json) {
        std::cout << DumpJson(rows) << '\n';
    } else {
        for (const auto& row : rows)
            std::cout << row["title"].get<std::string>() << '\t' << row["ean"].get<std::string>() << '\t'
                      << row["cover"].get<std::string>() << '\n';
    }
    return kExitOk;
}

}  // namespace

void AddSearchCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<SearchOptions>();
    auto* command =
        app.add_subcommand("search", "Search a cover source for covers and save them into OUTDIR");
    command
        ->add_option("--source", options->source,
                     "musicbrainz, deezer or store (default: the source the settings' AmazonIndex selects)")
        ->check(CLI::IsMember({"musicbrainz", "deezer", "store"}));
    command->add_option("--store", options->store, "Catalogue store 0..5; implies --source store")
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
        if (options->store >= 0 && !options->source.empty() && options->source != "store")
            throw CLI::ValidationError("--store", "a store number goes with --source store only");
        try {
            status = RunSearch(*options);
        } catch (const std::exception& error) {
            ReportFailure(options->outDir, error.what());
            status = kExitFailure;
        }
    });
}

}  // namespace sleevit::cli
