#pragma once
// The search command's options, handed from sleevit-cli to the search module, which alone links
// the HTTP and TLS stack: every other command starts without loading it.
#include <string>

namespace sleevit::cli {

struct SearchOptions {
    std::string artist;
    std::string album;
    std::string outDir;
    std::string settingsPath;
    std::string source;
    int store = -1;
    int page = 1;
    bool json = false;
};

// The module's one entry: runs the search, prints its rows and failures, returns the exit status.
using SearchEntry = int(const SearchOptions& options) noexcept;
inline constexpr const char* kSearchEntryName = "sleevit_cli_search";
inline constexpr const char* kSearchModuleName = "sleevit-cli-search.so";

}  // namespace sleevit::cli
