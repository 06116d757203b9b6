/*
 * Describes a run for undo, with its start time read back from the journal file; without that file
 * there is no run.
 */
#include "window/LastRun.h"

#include <system_error>

#include "library/JournalFile.h"

namespace sleevit {

std::optional<LastRun> LastRunOf(const Journal& journal, std::size_t albums, std::size_t files) {
    std::error_code error;
    if (journal.Path().empty() || !std::filesystem::exists(journal.Path(), error)) return std::nullopt;
    return LastRun{journal.Path(), JournalFile(journal.Path()).Started(), albums, files};
}

}  // namespace sleevit
