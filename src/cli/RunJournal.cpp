/*
 * Brackets a writing run with its journal: the start prunes old journals, opens a new one and
 * mends torn files, and the end closes it and turns a failure to do so into exit status 1.
 */
#include "cli/RunJournal.h"

#include <exception>
#include <iostream>

#include "library/JournalFolder.h"
#include "library/Undo.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "settings/PasswordProtection.h"
#include "settings/Settings.h"

namespace sleevit::cli {

std::unique_ptr<Journal> StartJournal(const JournalChoice& choice, const std::vector<std::string>& files) {
    if (!choice.keep) return nullptr;
    const SettingsRecord settings =
        choice.settingsPath.empty() ? SettingsFile().LoadSettings()
                                    : SettingsFile(choice.settingsPath, DefaultKeyFilePath()).LoadSettings();
    const auto folder = DefaultJournalFolder();
    PruneJournals(folder, RetentionOf(settings));
    auto journal = std::make_unique<Journal>(folder, choice.command);
    try {
        journal->Open();
    } catch (const EStreamError&) {
        // Told for each file that would be saved: without its journal none is.
    }
    // Mending comes after Open because it is handed the new journal; its messages go to stderr, so
    // output on stdout stays unmixed.
    for (const MendedFile& mended : MendTornFiles(folder, files, journal.get()))
        std::cerr << "sleevit-cli: " << ReadablePath(mended.Path) << ": " << mended.Message << '\n';
    return journal;
}

void EndJournal(Journal* journal, int& status) {
    // Null stands for a run without a journal, so callers need not test for it.
    if (journal == nullptr) return;
    try {
        journal->Finish();
    } catch (const std::exception& error) {
        std::cerr << "sleevit-cli: " << error.what() << '\n';
        status = 1;
    }
}

}  // namespace sleevit::cli
