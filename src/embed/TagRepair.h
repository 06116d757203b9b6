#pragma once
// Mending what the check finds, as far as the player-safe profile can: pictures that fail it
// re-encoded, the front cover put first, a lone picture of type 0 made the front cover, UTF-16
// descriptions written in ISO-8859-1, the tag written as ID3v2.3. Every other frame is kept as
// any save keeps it, and a file with nothing to mend is not written at all.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "embed/TagCheck.h"
#include "id3v2/PendingSave.h"

namespace sleevit {

struct RepairReport {
    // What was changed (or, in a dry run, would be), each under the finding it mends.
    std::vector<Finding> Changes;
    // What a check finds afterwards: the findings the profile cannot mend.
    std::vector<Finding> Left;
    bool Written = false;
};

// Checks the file and mends what it can; with `dryRun` only says what it would change. Raises
// the check's errors, and the tag library's when the file cannot be read or saved (the file then
// keeps its bytes).
RepairReport RepairFile(const std::string& fileName, const PlayerSafeLimits& limits, bool dryRun);

struct BegunRepair {
    // Written stays false: the caller makes the save.
    RepairReport Report;
    // The mended tag's save, ready but not made (see PendingSave); none with nothing to mend.
    std::optional<PendingSave> Save;
};

// As RepairFile, but the save is only begun, so that a run can keep a journal of what it
// replaces before it is made. Calls `read` once the file's tag is read, when there is anything
// to mend.
BegunRepair BeginRepair(const std::string& fileName, const PlayerSafeLimits& limits,
                        const std::function<void()>& read);

}  // namespace sleevit
