#pragma once
// Where the program's files live. A portable copy keeps its settings, language files and temp
// folder beside its executable; an installed program reads the language files of its
// installation and keeps the user's files in the user's own folders (the XDG base directories).
#include <filesystem>
#include <vector>

namespace sleevit {

// The folder of the running executable (from /proc/self/exe).
std::filesystem::path AppDir();
// The running executable's own path.
std::filesystem::path ExecutablePath();

// The user's folders for configuration, cache, data and state: $XDG_CONFIG_HOME,
// $XDG_CACHE_HOME, $XDG_DATA_HOME and $XDG_STATE_HOME, each else its place in the home folder;
// empty where no home folder is known.
struct UserFolders {
    std::filesystem::path Config;
    std::filesystem::path Cache;
    std::filesystem::path Data;
    std::filesystem::path State;
};
UserFolders UserFoldersFromEnvironment();

enum class FileLayout { Portable, Installed };

// Where the windows' temp folders lie: `Inside` the folder `Base`. The base is the user's (the
// program's folder, the cache folder) and is reached as the system leads there; the folders inside
// are the program's own and are never reached through a link (ProcessTempFolder).
struct TempRoot {
    std::filesystem::path Base;
    std::filesystem::path Inside;
    // Empty when the base is unknown.
    std::filesystem::path Path() const { return Base.empty() ? std::filesystem::path{} : Base / Inside; }
};

// The program's own shared files in an installed tree, as seen from the folder of its
// executables: <prefix>/share/sleevit for <prefix>/bin.
std::filesystem::path InstalledDataFolder(const std::filesystem::path& programFolder);

// The one rule that decides where the files live: portable when the executable's folder is
// writable and holds no sign of an installation (no InstalledDataFolder beside it), installed
// otherwise. Root may write everywhere, so the sign alone marks /usr/bin as installed.
FileLayout ChooseFileLayout(const std::filesystem::path& programFolder);

struct ProgramPlaces {
    FileLayout Layout = FileLayout::Portable;
    // <exe>.ini beside the executable, or <config>/sleevit/<exe name>.ini.
    std::filesystem::path SettingsFile;
    // Where language files are looked up; a file in an earlier folder wins over one of the same
    // name in a later one. The first is the one the user may add files to.
    std::vector<std::filesystem::path> LanguageFolders;
    // Holds one folder per running window (ProcessTempFolder).
    TempRoot TempFolder;
    // The journals of the runs that wrote files, one file per run.
    std::filesystem::path JournalFolder;
};

// Where the files of the program at `executable` live in that layout.
ProgramPlaces PlacesFor(const std::filesystem::path& executable, FileLayout layout, const UserFolders& user);
// The places of the running program, in the layout ChooseFileLayout picks for it.
ProgramPlaces ThisProgramsPlaces();

// Makes the folder when missing, with the folders on the way, the last one for its owner's eyes
// only (the user's settings and keys go into it). Quietly does nothing it cannot do.
void CreatePrivateFolder(const std::filesystem::path& folder);

}  // namespace sleevit
