/*
 * Lists the journals of one folder and removes those past an age or size limit. Both jobs open the
 * folder itself first and reach each file by name relative to that descriptor, so swapping the
 * path meanwhile does not redirect them. A folder that cannot be opened gives an empty list and
 * prunes nothing. Pruning starts from a listing, which is only a snapshot, and so repeats the
 * ownership and lock test on each file it is about to unlink.
 */
#include "library/JournalFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>

#include "library/JournalRecords.h"
#include "platform/AppPaths.h"
#include "platform/FileDescriptor.h"

namespace sleevit {
namespace fs = std::filesystem;

namespace {

constexpr int64_t kSecondsPerDay = 24 * 60 * 60;

bool HasJournalName(const std::string& name) {
    return name.size() > kJournalExtension.size() && name.ends_with(kJournalExtension) && name.front() != '.';
}

// A journal of ours in the folder: a regular file (no link), of this user, that begins with the
// journal's mark. `held` tells whether a running program holds it.
bool IsOurJournal(int folder, const std::string& name, struct stat& info, bool& held) {
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from waiting on a pipe
    // that bears a journal's name.
    const FileDescriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!file || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    std::string mark(kJournalMark.size(), '\0');
    if (::pread(file.Get(), mark.data(), mark.size(), 0) != static_cast<ssize_t>(mark.size()) ||
        mark != kJournalMark)
        return false;
    // The lock is only a probe: closing `file` on return gives it up again. Any failure to get it
    // counts as held, which errs towards keeping the file.
    held = ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0;
    return true;
}

}  // namespace

fs::path DefaultJournalFolder() { return ThisProgramsPlaces().JournalFolder; }

std::vector<JournalListing> ListJournals(const fs::path& folder) {
    std::vector<JournalListing> journals;
    const FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory) return journals;
    // closedir closes the descriptor its stream was made from, so the stream gets a duplicate and
    // `directory` stays usable for openat.
    DIR* entries = ::fdopendir(::dup(directory.Get()));
    if (entries == nullptr) return journals;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        struct stat info {};
        bool held = false;
        if (!HasJournalName(name) || !IsOurJournal(directory.Get(), name, info, held)) continue;
        journals.push_back(
            {folder / name, static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_mtime), held});
    }
    ::closedir(entries);
    // readdir promises no order, and PruneJournals relies on the oldest coming first.
    std::sort(journals.begin(), journals.end(), [](const JournalListing& a, const JournalListing& b) {
        return a.Path.filename() < b.Path.filename();
    });
    return journals;
}

JournalRetention RetentionOf(const SettingsRecord& settings) {
    return {settings.KeepDays, settings.MaxMegabytes};
}

void PruneJournals(const fs::path& folder, const JournalRetention& rules) {
    const FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory) return;
    std::vector<JournalListing> journals = ListJournals(folder);
    int64_t total = 0;
    for (const JournalListing& journal : journals) total += journal.Bytes;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const int64_t limit = rules.MaxMegabytes > 0 ? rules.MaxMegabytes * 1024 * 1024 : INT64_MAX;
    for (const JournalListing& journal : journals) {
        // With KeepDays 30 the age must exceed 2,592,000 seconds; a journal exactly that old
        // stays.
        const bool old = rules.KeepDays > 0 && now - journal.Modified > rules.KeepDays * kSecondsPerDay;
        // Journals in use stay but still count towards the total. With a limit of 100 MB and
        // journals of 60, 50 and 40 MB, the first goes, the total drops from 150 to 90, and the
        // other two stay unless too old.
        if (journal.InUse || (!old && total <= limit)) continue;
        // Checked once more right before: what is removed is still a journal of ours nobody holds.
        struct stat info {};
        bool held = false;
        const std::string name = journal.Path.filename().string();
        if (!IsOurJournal(directory.Get(), name, info, held) || held) continue;
        // The total shrinks only when the file is really gone, so one that cannot be removed
        // leaves the next ones to make room.
        if (::unlinkat(directory.Get(), name.c_str(), 0) == 0) total -= journal.Bytes;
    }
}

}  // namespace sleevit
