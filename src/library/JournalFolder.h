#pragma once
// The folder of journals: where it is, what it holds, and keeping it small. Only files Sleevit
// wrote there (a journal's name and its mark inside) are ever listed or removed, never through a
// link, never one a running program still holds.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/Settings.h"

namespace sleevit {

// The running program's folder of journals: `journal/` beside a portable copy,
// $XDG_STATE_HOME/sleevit/journal/ for an installed one.
std::filesystem::path DefaultJournalFolder();

struct JournalListing {
    std::filesystem::path Path;
    int64_t Bytes = 0;
    // Seconds since the epoch of its last change.
    int64_t Modified = 0;
    // A running program holds it.
    bool InUse = false;
};

// The journals in the folder, oldest first (by name, which begins with the time of the run).
std::vector<JournalListing> ListJournals(const std::filesystem::path& folder);

struct JournalRetention {
    // Journals older than this many days go; 0 keeps them however old.
    int KeepDays = 30;
    // The oldest go until the rest fit; 0 sets no limit.
    int64_t MaxMegabytes = 1024;
};

// The rules of the settings' [Journal] section.
JournalRetention RetentionOf(const SettingsRecord& settings);

// Removes the journals the rules no longer keep, as a run does when it starts. Never fails: what
// cannot be removed stays.
void PruneJournals(const std::filesystem::path& folder, const JournalRetention& rules);

}  // namespace sleevit
