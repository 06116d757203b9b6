#pragma once
// The last run of this window that wrote files, a fill of the library tab or a run over the file
// list: Undo last run puts it back through its journal.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "library/Journal.h"

namespace sleevit {

struct LastRun {
    std::filesystem::path Journal;
    // When it started, as the journal says ("2024-05-01 12:00:00").
    std::string Started;
    // None for a run over the file list.
    std::size_t Albums = 0;
    std::size_t Files = 0;
};

// The run of `journal` once it kept a file; a run that kept none leaves no journal to undo.
std::optional<LastRun> LastRunOf(const Journal& journal, std::size_t albums, std::size_t files);

}  // namespace sleevit
