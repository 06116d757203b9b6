#pragma once
// The journal every writing command keeps (embed, strip, undo, library fill), unless the user
// turns it off: when it starts, journals the settings no longer keep are removed and the files an
// earlier run left torn are mended; when it ends, the journal is closed.
#include <memory>
#include <string>
#include <vector>

#include "library/Journal.h"

namespace sleevit::cli {

// The help of each writing command's --no-journal.
inline constexpr const char* kNoJournalHelp = "Keep no journal of this run: it cannot be undone";

struct JournalChoice {
    // The command's name as the journal lists it: "embed", "library fill", ...
    std::string command;
    bool keep = true;
    // The settings file with the [Journal] limits; the program's own when empty.
    std::string settingsPath;
};

// The run's journal (nullptr when it keeps none). Reports each file mended on stderr.
std::unique_ptr<Journal> StartJournal(const JournalChoice& choice, const std::vector<std::string>& files);

// Closes the journal; a failure is reported on stderr and makes the status 1.
void EndJournal(Journal* journal, int& status);

}  // namespace sleevit::cli
