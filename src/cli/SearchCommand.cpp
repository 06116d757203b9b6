// search: one catalogue page, as the window requests it, with the covers saved into a folder.
#include <iostream>
#include <memory>
#include <string>

#include "settings/PasswordProtection.h"
#include "settings/Settings.h"
#include "cli/Batch.h"
#include "cli/Commands.h"
#include "cli/Json.h"
#include "search/CoverSearch.h"

namespace sleevit::cli {
namespace {

struct SearchOptions {
    std::string artist;
    std::string album;
    std::string outDir;
    std::string settingsPath;
    int store = -1;
    int page = 1;
    bool json = false;
};

SettingsRecord LoadSettingsFrom(const std::string& path) {
    if (path.empty()) return SettingsFile().LoadSettings();
    return SettingsFile(path, DefaultKeyFilePath()).LoadSettings();
}

int RunSearch(const SearchOptions& options) {
    const SettingsRecord settings = LoadSettingsFrom(options.settingsPath);
    CoverSearch search({settings.Store, settings.AccessKeyId, options.outDir});
    if (settings.ProxyEnabled && search.ApplyProxy(settings.Server, settings.Port, settings.User,
                                                   settings.Password) == ProxyOutcome::InvalidPort) {
        std::cerr << "sleevit-cli: the proxy port \"" << settings.Port << "\" of the settings is no number\n";
        return kExitFailure;
    }
    search.SetSearchPage(options.page);
    const int store = options.store >= 0 ? options.store : settings.AmazonIndex;
    if (!search.SearchCovers(options.artist, options.album, static_cast<uint8_t>(store))) {
        std::cerr << "sleevit-cli: the search failed: " << search.LastError() << '\n';
        return kExitFailure;
    }
    Json rows = Json::array();
    for (const CoverRow& row : search.Rows())
        rows.push_back({{"title", row.Title}, {"ean", row.EAN}, {"cover", row.CoverPath.string()}});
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
    auto* command = app.add_subcommand("search", "Search the catalogue for covers and save them into OUTDIR");
    command->add_option("--store", options->store, "Store 0..5 (default: the settings' AmazonIndex)");
    command->add_option("--page", options->page, "Result page")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    command->add_option("--settings", options->settingsPath,
                        "Settings file (default: the one beside the program)");
    command->add_flag("--json", options->json, "Print a JSON array of {title, ean, cover}");
    command->add_option("ARTIST", options->artist, "Artist words")->required();
    command->add_option("ALBUM", options->album, "Album words")->required();
    command->add_option("OUTDIR", options->outDir, "Folder for cover<N>.jpg")
        ->required()
        ->check(CLI::ExistingDirectory);
    command->callback([options, &status] {
        try {
            status = RunSearch(*options);
        } catch (const std::exception& error) {
            ReportFailure(options->outDir, error.what());
            status = kExitFailure;
        }
    });
}

}  // namespace sleevit::cli
