// The search command's work: one result page of a cover source, as the window requests it, with
// the covers saved into a folder. Loaded by sleevit-cli only when `search` runs.
#include <exception>
#include <iostream>
#include <string>

#include "cli/Json.h"
#include "cli/SearchCommand.h"
#include "platform/Errors.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "search/CoverSearch.h"
#include "settings/IniFile.h"
#include "settings/PasswordProtection.h"
#include "settings/Settings.h"

namespace sleevit::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

SettingsRecord LoadSettingsFrom(const std::string& path) {
    if (path.empty()) return SettingsFile().LoadSettings();
    return SettingsFile(path, DefaultKeyFilePath()).LoadSettings();
}

// The entry of the store list to search: the one named on the command line, else the settings'
// choice. A store without its number is the settings' store, or the first one.
int StoreListEntry(const SearchOptions& options, const SettingsRecord& settings) {
    if (options.store >= 0) return options.store;
    if (options.source == "store")
        return settings.AmazonIndex >= 0 && settings.AmazonIndex < kStoreCount ? settings.AmazonIndex
                                                                               : EntryNamed("store");
    if (!options.source.empty()) return EntryNamed(options.source);
    return settings.AmazonIndex;
}

// Text from the services (titles, EANs, their error messages, refused addresses) reaches the
// terminal with its control characters shown as \xNN: a title can neither steer the terminal nor
// forge a row. The JSON form escapes them itself.
void PrintFailure(const std::string& message) {
    std::cerr << "sleevit-cli: " << ReadablePath(message) << '\n';
}

void PrintRows(const Json& rows, bool json) {
    if (json) {
        std::cout << DumpJson(rows) << '\n';
        return;
    }
    for (const auto& row : rows)
        std::cout << ReadablePath(row["title"].get<std::string>()) << '\t'
                  << ReadablePath(row["ean"].get<std::string>()) << '\t'
                  << ReadablePath(row["cover"].get<std::string>()) << '\n';
}

int RunSearch(const SearchOptions& options) {
    // A settings file named on the command line must be there: without it the search would ask the
    // real services with the defaults.
    if (!options.settingsPath.empty()) {
        if (const std::error_code why = IniFile(options.settingsPath).WhyNotRead()) {
            std::cerr << "sleevit-cli: "
                      << WithCause(Format(Msg::err_settings_unreadable, {ReadablePath(options.settingsPath)}),
                                   why)
                      << "\nRun with --help for more information.\n";
            return kExitUsage;
        }
    }
    const SettingsRecord settings = LoadSettingsFrom(options.settingsPath);
    CoverSearch search(CoverSearchSettings(settings, options.outDir));
    if (settings.ProxyEnabled && search.ApplyProxy(settings.Server, settings.Port, settings.User,
                                                   settings.Password) == ProxyOutcome::InvalidPort) {
        PrintFailure("the proxy port \"" + settings.Port + "\" of the settings is no number");
        return kExitFailure;
    }
    search.SetSearchPage(options.page);
    const int entry = StoreListEntry(options, settings);
    SearchOutcome outcome;
    try {
        // An entry outside the list (a settings value from elsewhere) names no source, as in the
        // window; the message names the entry as the file holds it.
        outcome = entry >= 0 && entry < kStoreListSize
                      ? search.SearchCovers(options.artist, options.album, static_cast<uint8_t>(entry))
                      : SearchOutcome{Format(Msg::err_no_source, {std::to_string(entry)})};
    } catch (const EFCreateError& error) {
        // No cover file can be made in OUTDIR: the rows listed so far are still printed.
        outcome.Error = error.Message();
    }
    Json rows = Json::array();
    for (const CoverRow& row : search.Rows()) {
        if (!row.CoverError.empty()) PrintFailure(row.Title + ": no cover: " + row.CoverError);
        rows.push_back({{"title", row.Title}, {"ean", row.EAN}, {"cover", row.CoverPath.string()}});
    }
    // A failed search prints no rows; one that failed on the way prints the rows it listed.
    if (outcome || !rows.empty()) PrintRows(rows, options.json);
    if (!outcome) {
        PrintFailure("the search failed: " + outcome.Error);
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace
}  // namespace sleevit::cli

// No exception leaves the module: its failures are printed here, like every command's.
extern "C" __attribute__((visibility("default"))) int sleevit_cli_search(
    const sleevit::cli::SearchOptions& options) noexcept {
    try {
        return sleevit::cli::RunSearch(options);
    } catch (const std::exception& error) {
        sleevit::cli::PrintFailure(options.outDir + ": " + error.what());
        return sleevit::cli::kExitFailure;
    }
}
