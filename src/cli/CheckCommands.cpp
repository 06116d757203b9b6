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
#include "embed/TagRepair.h"
#include "platform/Text.h"

namespace sleevit::cli {
namespace {

struct FileOptions {
    std::vector<std::string> files;
    bool json = false;
    bool dryRun = false;
    LimitOptions limits;
};

Json FindingsJson(const std::vector<Finding>& findings) {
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

// Runs `work` on every file as RunBatch does; with --json, a file that failed is listed with its error.
int ForEachFile(const FileOptions& options, Json& all, const std::function<Json(const std::string&)>& work) {
    return RunBatch(options.files, [&](const std::string& file) {
        try {
            all.push_back(work(file));
        } catch (const std::exception& error) {
            all.push_back({{"file", ReadablePath(file)}, {"error", error.what()}});
            throw;
        }
    });
}

}  // namespace

void AddCheckCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<FileOptions>();
    auto* command = app.add_subcommand(
        "check",
        "List what keeps players from showing each FILE's cover; exit status 1 when anything is found");
    command->add_flag("--json", options->json, "Print one JSON array of {file, findings: [{key, detail}]}");
    AddLimitOptions(*command, options->limits, "");
    command->add_option("FILE", options->files, "MP3 files")->required();
    command->callback([options, &status] {
        const PlayerSafeLimits limits = LimitsOf(options->limits, LoadCliSettings(options->limits));
        bool found = false;
        Json all = Json::array();
        const int failures = ForEachFile(*options, all, [&](const std::string& file) {
            const std::vector<Finding> findings = CheckFile(file, limits);
            found = found || !findings.empty();
            if (!options->json) PrintFindings(file, findings);
            return Json{{"file", ReadablePath(file)}, {"findings", FindingsJson(findings)}};
        });
        if (options->json) std::cout << DumpJson(all) << '\n';
        status = found || failures != kExitOk ? kExitFailure : kExitOk;
    });
}

void AddRepairCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<FileOptions>();
    auto* command = app.add_subcommand("repair",
                                       "Mend what check finds, as far as the player-safe profile can; files "
                                       "without findings stay unwritten");
    command->add_flag("--dry-run", options->dryRun, "Print what would change and write nothing");
    command->add_flag(
        "--json", options->json,
        "Print one JSON array of {file, written, changes: [{key, detail}], left: [{key, detail}]}");
    AddLimitOptions(*command, options->limits, kPlayerSafeQualityHelp);
    command->add_option("FILE", options->files, "MP3 files")->required();
    command->callback([options, &status] {
        const PlayerSafeLimits limits = LimitsOf(options->limits, LoadCliSettings(options->limits));
        Json all = Json::array();
        status = ForEachFile(*options, all, [&](const std::string& file) {
            const RepairReport report = RepairFile(file, limits, options->dryRun);
            if (!options->json) {
                PrintFindings(file, report.Changes);
                PrintFindings(file, report.Left, "left as it is: ");
            }
            return Json{{"file", ReadablePath(file)},
                        {"written", report.Written},
                        {"changes", FindingsJson(report.Changes)},
                        {"left", FindingsJson(report.Left)}};
        });
        if (options->json) std::cout << DumpJson(all) << '\n';
    });
}

}  // namespace sleevit::cli
