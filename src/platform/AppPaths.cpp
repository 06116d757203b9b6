#include "platform/AppPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace sleevit {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgramFolderName = "sleevit";
constexpr mode_t kPrivateFolderMode = 0700;

fs::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && fs::path(home).is_absolute()) return home;
    const passwd* entry = ::getpwuid(::geteuid());
    if (entry != nullptr && entry->pw_dir != nullptr && fs::path(entry->pw_dir).is_absolute())
        return entry->pw_dir;
    return {};
}

// The base-directory variable when it holds an absolute path (a relative one is invalid and
// ignored, as the base-directory rules say), else its place in the home folder.
fs::path BaseFolder(const char* variable, const fs::path& home, const fs::path& inHome) {
    if (const char* value = std::getenv(variable); value != nullptr && fs::path(value).is_absolute())
        return value;
    return home.empty() ? fs::path{} : home / inHome;
}

// "<folder>/<name>" unless the folder is unknown: a missing home must not turn into files in
// the current folder.
fs::path Inside(const fs::path& folder, const fs::path& name) {
    return folder.empty() ? fs::path{} : folder / name;
}

}  // namespace

fs::path ExecutablePath() {
    std::error_code error;
    auto path = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path{} : path;
}

fs::path AppDir() { return ExecutablePath().parent_path(); }

UserFolders UserFoldersFromEnvironment() {
    const fs::path home = HomeFolder();
    return {BaseFolder("XDG_CONFIG_HOME", home, ".config"), BaseFolder("XDG_CACHE_HOME", home, ".cache"),
            BaseFolder("XDG_DATA_HOME", home, fs::path(".local") / "share"),
            BaseFolder("XDG_STATE_HOME", home, fs::path(".local") / "state")};
}

fs::path InstalledDataFolder(const fs::path& programFolder) {
    // The build says where the shared files lie relative to the executables.
    return programFolder.empty() ? fs::path{} : (programFolder / SLEEVIT_DATA_FROM_BIN).lexically_normal();
}

FileLayout ChooseFileLayout(const fs::path& programFolder) {
    std::error_code error;
    const bool installedTree = fs::is_directory(InstalledDataFolder(programFolder), error);
    const bool writable = ::access(programFolder.c_str(), W_OK) == 0;
    return writable && !installedTree ? FileLayout::Portable : FileLayout::Installed;
}

ProgramPlaces PlacesFor(const fs::path& executable, FileLayout layout, const UserFolders& user) {
    const fs::path programFolder = executable.parent_path();
    fs::path settingsName = executable.filename();
    settingsName.replace_extension(".ini");
    ProgramPlaces places;
    places.Layout = layout;
    if (layout == FileLayout::Portable) {
        places.SettingsFile = programFolder / settingsName;
        places.LanguageFolders = {programFolder / "lang"};
        places.TempFolder = {programFolder, "temp"};
        places.JournalFolder = programFolder / "journal";
    } else {
        places.SettingsFile = Inside(Inside(user.Config, kProgramFolderName), settingsName);
        places.LanguageFolders = {Inside(Inside(user.Data, kProgramFolderName), "lang"),
                                  Inside(InstalledDataFolder(programFolder), "lang")};
        places.TempFolder = {user.Cache, fs::path(kProgramFolderName) / "temp"};
        places.JournalFolder = Inside(Inside(user.State, kProgramFolderName), "journal");
    }
    return places;
}

ProgramPlaces ThisProgramsPlaces() {
    const fs::path executable = ExecutablePath();
    // An executable that cannot be found has no folder to be portable in.
    const FileLayout layout =
        executable.empty() ? FileLayout::Installed : ChooseFileLayout(executable.parent_path());
    return PlacesFor(executable, layout, UserFoldersFromEnvironment());
}

void CreatePrivateFolder(const fs::path& folder) {
    if (folder.empty()) return;
    std::error_code ignored;
    fs::create_directories(folder.parent_path(), ignored);
    ::mkdir(folder.c_str(), kPrivateFolderMode);
}

}  // namespace sleevit
