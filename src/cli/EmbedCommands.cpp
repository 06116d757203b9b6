// embed and strip: the processing job of the window, every file tried.
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "cli/Commands.h"
#include "jobs/ProcessingJob.h"
#include "platform/TempFolder.h"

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
};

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
    command->add_option("PICTURE", options->picture, "JPEG, PNG, GIF, BMP or TIFF file")->required();
    AddFileArguments(*command, options->files);
    command->callback([options, &status] {
        JobRequest request;
        request.Files = options->files;
        request.PictureFile = options->picture;
        request.PictureType = options->type;
        if (!options->prepare) {
            status = RunJob(std::move(request));
            return;
        }
        try {
            // The scaled copy lives only as long as the run.
            const TempFolder tempFolder = TempFolder::MakePrivate();
            request.Scaling =
                PictureScaling{options->maxWidth, options->maxHeight, options->quality, tempFolder.Path()};
            status = RunJob(std::move(request));
        } catch (const std::exception& error) {
            ReportFailure(options->picture, error.what());
            status = kExitFailure;
        }
    });
}

void AddStripCommand(CLI::App& app, int& status) {
    auto files = std::make_shared<std::vector<std::string>>();
    auto* command = app.add_subcommand("strip", "Remove every picture from each FILE");
    AddFileArguments(*command, *files);
    command->callback([files, &status] {
        JobRequest request;
        request.Files = *files;
        request.Action = JobAction::RemoveAllPictures;
        status = RunJob(std::move(request));
    });
}

}  // namespace sleevit::cli
