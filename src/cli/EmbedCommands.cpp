// embed and strip: the processing job of the window, one file after the other.
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "cli/Commands.h"
#include "embed/tagimage.h"

namespace sleevit::cli {

void AddEmbedCommand(CLI::App& app, int& status) {
    struct Options {
        std::string picture;
        std::vector<std::string> files;
        int type = 3;
    };
    auto options = std::make_shared<Options>();
    auto* command =
        app.add_subcommand("embed", "Put PICTURE into each FILE, replacing the pictures of its type");
    command->add_option("--type", options->type, "ID3v2 picture type, 0..20 (others mean 0)")
        ->capture_default_str();
    command->add_option("PICTURE", options->picture, "JPEG, PNG, GIF, BMP or TIFF file")->required();
    command->add_option("FILE", options->files, "MP3 files")->required();
    command->callback([options, &status] {
        Ttagimager imager;
        status = RunBatch(options->files, [&](const std::string& file) {
            imager.OpenFile(file);
            imager.AddPicture(options->picture, options->type);
            imager.CloseFile();
        });
    });
}

void AddStripCommand(CLI::App& app, int& status) {
    auto files = std::make_shared<std::vector<std::string>>();
    auto* command = app.add_subcommand("strip", "Remove every picture from each FILE");
    command->add_option("FILE", *files, "MP3 files")->required();
    command->callback([files, &status] {
        Ttagimager imager;
        status = RunBatch(*files, [&](const std::string& file) {
            imager.OpenFile(file);
            imager.RemoveAllPictures();
            imager.CloseFile();
        });
    });
}

}  // namespace sleevit::cli
