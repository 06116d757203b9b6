// embed and strip: the processing job of the window, every file tried.
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "cli/Commands.h"
#include "cli/PlayerSafeOptions.h"
#include "jobs/ProcessingJob.h"
#include "platform/Errors.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/TempFolder.h"
#include "platform/Text.h"

namespace sleevit::cli {
namespace {

// The quality --prepare encodes at unless --quality says otherwise.
constexpr int32_t kPrepareQuality = 70;

// Also serves strip, which binds only the files and noJournal and leaves the rest at these
// defaults.
struct EmbedOptions {
    std::string picture;
    std::vector<std::string> files;
    int type = 3;
    bool prepare = false;
    int32_t maxWidth = 500;
    int32_t maxHeight = 500;
    bool playerSafe = false;
    bool noPlayerSafe = false;
    LimitOptions limits;
    bool ifMissing = false;
    bool neverSmaller = false;
    bool noJournal = false;
};

}  // namespace

// Turns the options into one JobRequest and runs it through RunJob. Rules between options that the
// parser can judge are declared with needs and excludes; the one that depends on the settings file
// is checked in the callback.
void AddEmbedCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<EmbedOptions>();
    auto* command =
        app.add_subcommand("embed", "Put PICTURE into each FILE, replacing the pictures of its type");
    command->add_option("--type", options->type, "ID3v2 picture type, 0..20 (others mean 0)")
        ->capture_default_str();
    // Kept so that the two size options can require it: --max-width without --prepare is refused
    // while parsing.
    auto* prepare = command->add_flag("--prepare", options->prepare,
                                      "Scale the JPEG down and re-encode it first, as the window does");
    command->add_option("--max-width", options->maxWidth, "Maximum width (-1 means 1000)")
        ->capture_default_str()
        ->needs(prepare);
    command->add_option("--max-height", options->maxHeight, "Maximum height (-1 means 1000)")
        ->capture_default_str()
        ->needs(prepare);
    auto* playerSafe = command->add_flag(
        "--player-safe", options->playerSafe,
        "Make the picture (JPEG or PNG) player-safe: a baseline JPEG within --max-edge and --max-bytes, "
        "in a frame every player reads (the settings' PlayerSafe=1 makes this the default)");
    command
        ->add_flag("--no-player-safe", options->noPlayerSafe,
                   "Embed the picture as it is, whatever the settings say")
        ->excludes(playerSafe);
    // One --quality value serves two steps, the scaling of --prepare and the player-safe encoding,
    // so with both in use it applies to both.
    AddLimitOptions(
        *command, options->limits,
        "JPEG quality 1..100 of --prepare (default 70), and the one a player-safe picture starts from "
        "(default: the settings' JpegQuality, 70)");
    auto* ifMissing = command->add_flag("--if-missing", options->ifMissing,
                                        "Skip files that have a picture of the type already");
    command
        ->add_flag("--never-smaller", options->neverSmaller,
                   "Skip files whose picture of the type has more pixels than PICTURE")
        ->excludes(ifMissing);
    command->add_flag("--no-journal", options->noJournal, kNoJournalHelp);
    command->add_option("PICTURE", options->picture, "JPEG, PNG, GIF, BMP or TIFF file")->required();
    AddFileArguments(*command, options->files);
    command->callback([options, &status] {
        JobRequest request;
        request.Files = options->files;
        request.PictureFile = options->picture;
        request.PictureType = options->type;
        // The two flags exclude each other, so at most one is set and the order of the tests does
        // not matter.
        request.Replace = options->ifMissing      ? ReplaceRule::IfMissing
                          : options->neverSmaller ? ReplaceRule::NeverSmaller
                                                  : ReplaceRule::Always;
        const JournalChoice journal{"embed", !options->noJournal, options->limits.settingsPath};
        const SettingsRecord settings = LoadCliSettings(options->limits);
        // The flag wins over the settings, and --no-player-safe only cancels the settings'
        // default. With PlayerSafe=1 in the settings and --no-player-safe given,
        // request.PlayerSafe stays empty and the picture is embedded as it is.
        if (options->playerSafe || (settings.PlayerSafe && !options->noPlayerSafe))
            request.PlayerSafe = LimitsOf(options->limits, settings);
        // Checked only now because a player-safe picture may come from the settings, which the
        // parser does not know. --quality 80 alone is refused when the settings leave PlayerSafe
        // off and accepted when they turn it on.
        if (options->limits.quality && !options->prepare && !request.PlayerSafe)
            throw CLI::ValidationError("--quality", "goes with --prepare or a player-safe picture");
        if (!options->prepare) {
            status = RunJob(std::move(request), journal);
            return;
        }
        try {
            // The scaled copy lives only as long as the run.
            const TempFolder tempFolder = TempFolder::MakePrivate();
            // The request carries only the folder's path, so tempFolder must stay in scope until
            // RunJob returns. Quality is 85 when --quality 85 is given and 70 when the option is
            // absent, whatever JpegQuality the settings hold.
            request.Scaling =
                PictureScaling{options->maxWidth, options->maxHeight,
                               options->limits.quality.value_or(kPrepareQuality), tempFolder.Path()};
            status = RunJob(std::move(request), journal);
        } catch (const std::exception& error) {
            // Catches above all a temporary folder that could not be made; RunJob reports the
            // failures of the job itself and returns a status.
            ReportFailure(options->picture, error.what());
            status = kExitFailure;
        }
    });
}

// Uses the same job as embed with another action, so failures, progress and journal behave alike.
// No picture, type or replace rule is set.
void AddStripCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<EmbedOptions>();
    auto* command = app.add_subcommand("strip", "Remove every picture from each FILE");
    command->add_flag("--no-journal", options->noJournal, kNoJournalHelp);
    AddFileArguments(*command, options->files);
    command->callback([options, &status] {
        JobRequest request;
        request.Files = options->files;
        request.Action = JobAction::RemoveAllPictures;
        // The last member stays empty because strip has no --settings option to take a path from.
        status = RunJob(std::move(request), {"strip", !options->noJournal, {}});
    });
}

}  // namespace sleevit::cli
