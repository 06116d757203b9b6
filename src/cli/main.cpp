// sleevit-cli: the core of Sleevit driven from a terminal.
#include <CLI/CLI.hpp>
#include <iostream>
#include <optional>
#include <string>

#include "cli/Batch.h"
#include "cli/Commands.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "settings/Language.h"

namespace {

// A word like "-dash.mp3" that no command knows: most likely a file whose name begins with "-".
// Left alone, CLI11 would only complain that FILE is missing.
std::optional<std::string> UnknownOption(const CLI::App& app) {
    std::vector<const CLI::App*> apps{&app};
    for (const CLI::App* command : app.get_subcommands()) apps.push_back(command);
    for (const CLI::App* each : apps)
        for (const std::string& word : each->remaining())
            if (word.size() > 1 && word.front() == '-' && word != "--") return word;
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace sleevit::cli;
    CLI::App app{"Puts cover pictures into MP3 files, strips them, and shows what the tags hold."};
    app.set_version_flag("--version", std::string("sleevit-cli ") + SLEEVIT_VERSION);
    app.require_subcommand(1);
    // The messages speak the language of the user's locale, from the window's language files.
    sleevit::Language language(sleevit::DefaultLanguageFolders());
    language.LoadLanguage(sleevit::LanguageOfLocale());
    sleevit::UseMessageTexts(language.MessageTexts());
    // CLI11's messages quote the words typed, which may hold control characters.
    app.failure_message([](const CLI::App*, const CLI::Error& error) {
        return sleevit::ReadablePath(error.what()) + "\nRun with --help for more information.\n";
    });
    int status = kExitOk;
    AddEmbedCommand(app, status);
    AddStripCommand(app, status);
    AddShowCommand(app, status);
    AddReadCommand(app, status);
    AddSearchCommand(app, status);
    AddLibraryCommand(app, status);
    AddUndoCommand(app, status);
    AddCheckCommand(app, status);
    AddRepairCommand(app, status);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (const auto option = UnknownOption(app); option && error.get_exit_code() != 0) {
            std::cerr << sleevit::Format(sleevit::Msg::err_unknown_option, {sleevit::ReadablePath(*option)})
                      << "\nRun with --help for more information.\n";
            return kExitUsage;
        }
        const int code = app.exit(error);
        return code == 0 ? kExitOk : kExitUsage;
    }
    return status;
}
