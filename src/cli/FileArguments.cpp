#include "cli/Commands.h"

namespace sleevit::cli {

void AddFileArguments(CLI::App& command, std::vector<std::string>& files) {
    command.add_option("FILE", files, "MP3 files")->required();
    // CLI11 takes "--" for the end of the command once its arguments have what they need, and hands
    // the words after it back to the program, which knows no files. An argument that never gets a
    // word (FILE takes them all) keeps "--" inside the command wherever it stands. Hidden: it is no
    // argument anyone gives.
    command.add_option("AFTER_FILES")->group("");
}

}  // namespace sleevit::cli
