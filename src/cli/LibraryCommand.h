#pragma once
// The library commands' options, handed from sleevit-cli to the library module, which links the
// cover sources and with them the HTTP and TLS stack.
#include <string>
#include <vector>

namespace sleevit::cli {

struct LibraryOptions {
    // "scan" or "fill".
    std::string command;
    std::vector<std::string> folders;
    bool json = false;
    int minEdge = 500;
    // fill
    bool dryRun = false;
    bool force = false;
    bool acceptUnsure = false;
    bool playerSafe = false;
    bool noJournal = false;
    std::string sources = "folder,musicbrainz,deezer";
    std::string settingsPath;
};

// The module's one entry: runs the command, prints its output and failures, returns the exit status.
using LibraryEntry = int(const LibraryOptions& options) noexcept;
inline constexpr const char* kLibraryEntryName = "sleevit_cli_library";
inline constexpr const char* kLibraryModuleName = "sleevit-cli-library.so";

}  // namespace sleevit::cli
