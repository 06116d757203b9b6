// embed and strip: the processing job of the window, every file tried.
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "cli/Commands.h"
#include "jobs/ProcessingJob.h"
#include "platform/Errors.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/PrivateTempFolder.h"
#include "platform/Text.h"

namespace sleevit::cli {
namespace {

struct EmbedOptions {
    std::string picture;
    std::vector<std::string> files;
    int type = 3;
    bool prepare = false;
    int32_t maxWidth = 500;
    int32_t maxHeight = 500;
    int32_t quality = 70;
    bool noJournal = false;
};

constexpr const char* kNoJournalHelp = "Keep no journal of this run: it cannot be undone";

}  // namespace

void AddEmbedCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<EmbedOptions>();
    auto* command =
        app.add_subcommand("embed", "Put PICTURE into each FILE, replacing the pictures of its type");
    command->add_option("--type", options->type, "ID3v2 picture type, 0..20 (others mean 0)")
        ->capture_default_str();
    auto* prepare = command->add_flag("--prepare", options->prepare,
                                      "Scale the JPEG down and re-encode it first, as the window does");
    command->add_option("--max-width", options->maxWidth, "Maximum width (-1 means 1000)")
        ->capture_default_str()
        ->needs(prepare);
    command->add_option("--max-height", options->maxHeight, "Maximum height (-1 means 1000)")
        ->capture_default_str()
        ->needs(prepare);
    command->add_option("--quality", options->quality, "JPEG quality 1..100")
        ->capture_default_str()
        ->check(CLI::Range(1, 100))
        ->needs(prepare);
    command->add_flag("--no-journal", options->noJournal, kNoJournalHelp);
    command->add_option("PICTURE", options->picture, "JPEG, PNG, GIF, BMP or TIFF file")->required();
    command->add_option("FILE", options->files, "MP3 files")->required();
    command->callback([options, &status] {
        JobRequest request;
        request.Files = options->files;
        request.PictureFile = options->picture;
        request.PictureType = options->type;
        const JournalChoice journal{"embed", !options->noJournal, {}};
        if (!options->prepare) {
            status = RunJob(std::move(request), journal);
            return;
        }
        try {
            // The scaled copy lives only as long as the run.
            const PrivateTempFolder tempFolder;
            request.Scaling =
                PictureScaling{options->maxWidth, options->maxHeight, options->quality, tempFolder.Path()};
            status = RunJob(std::move(request), journal);
        } catch (const std::exception& error) {
            ReportFailure(options->picture, error.what());
            status = kExitFailure;
        }
    });
}

void AddStripCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<EmbedOptions>();
    auto* command = app.add_subcommand("strip", "Remove every picture from each FILE");
    command->add_flag("--no-journal", options->noJournal, kNoJournalHelp);
    command->add_option("FILE", options->files, "MP3 files")->required();
    command->callback([options, &status] {
        JobRequest request;
        request.Files = options->files;
        request.Action = JobAction::RemoveAllPictures;
        status = RunJob(std::move(request), {"strip", !options->noJournal, {}});
    });
}

}  // namespace sleevit::cli
