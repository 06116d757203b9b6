#pragma once
// Each command adds its subcommand to the application; the callback stores the exit status.
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace sleevit::cli {

void AddEmbedCommand(CLI::App& app, int& status);
void AddStripCommand(CLI::App& app, int& status);
void AddShowCommand(CLI::App& app, int& status);
void AddReadCommand(CLI::App& app, int& status);
void AddSearchCommand(CLI::App& app, int& status);
void AddLibraryCommand(CLI::App& app, int& status);
void AddUndoCommand(CLI::App& app, int& status);
void AddCheckCommand(CLI::App& app, int& status);
void AddRepairCommand(CLI::App& app, int& status);

// The command's FILE arguments, at least one. "--" may stand anywhere among them: every word after
// it is a file name, also one that begins with "-".
void AddFileArguments(CLI::App& command, std::vector<std::string>& files);

}  // namespace sleevit::cli
