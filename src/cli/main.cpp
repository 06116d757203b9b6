// sleevit-cli: the core of Sleevit driven from a terminal.
#include <CLI/CLI.hpp>

#include "cli/Batch.h"
#include "cli/Commands.h"

int main(int argc, char** argv) {
    using namespace sleevit::cli;
    CLI::App app{"Puts cover pictures into MP3 files, strips them, and shows what the tags hold."};
    app.require_subcommand(1);
    int status = kExitOk;
    AddEmbedCommand(app, status);
    AddStripCommand(app, status);
    AddShowCommand(app, status);
    AddReadCommand(app, status);
    AddSearchCommand(app, status);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? kExitOk : kExitUsage;
    }
    return status;
}
