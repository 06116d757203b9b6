#pragma once
// The UI text table: every text the main window shows, read from a language file <name>.lng,
// with built-in English defaults for every missing file or key.
#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Messages.h"

namespace sleevit {

// The texts, named by their keys in the language files, in the order they are read.
enum class UIText : size_t {
    tab_online,
    tab_local,
    grp_search,
    grp_result,
    grp_local,
    lbl_source,
    lbl_artist,
    lbl_album,
    btn_search,
    btn_more,
    item_name,
    item_file,
    lbl_image,
    lbl_wait,
    btn_conError,
    lbl_conError,
    cbx_sameFolder,
    image_size,
    cbx_proxy,
    lbl_proxySettings,
    lbl_server,
    lbl_port,
    lbl_user,
    lbl_password,
    btn_cancel,
    btn_save,
    msg_error,
    msg_resize,
    max_height,
    max_width,
    jpg_quali,
    lbl_resize,
    langchoose,
    grp_filelist,
    fileadd,
    filedel,
    fileclear,
    filepicsdel,
    status1,
    status2,
    msg_finish,
    StartWork,
    CloseProg,
    StopWork,
    status3,
    btn_stopSearch,
    lbl_type,
    cover_none,
    menu_saveCover,
    menu_showCover,
    msg_replace,
    prg_files,
    tab_library,
    lib_folder,
    lib_choose,
    lib_scan,
    lib_findCovers,
    lib_apply,
    lib_undo,
    lib_undoRun,
    lib_undoFiles,
    lib_show,
    lib_allButOk,
    lib_all,
    lib_count,
    lib_cover,
    lib_artist,
    lib_album,
    lib_files,
    lib_state,
    lib_action,
    state_ok,
    state_missing,
    state_partial,
    state_differs,
    state_small,
    state_notPlayerSafe,
    state_folderOnly,
    act_unsure,
    act_skip,
    act_done,
    lib_candidates,
    lib_undone,
    lib_applied,
    cbx_playerSafe,
    cbx_onlyMissing,
    status4,
};

struct UiTextDefault {
    UIText Id;
    std::string_view Key;
    std::string_view Default;
};

inline constexpr auto kUITextDefaults = std::to_array<UiTextDefault>({
    {UIText::tab_online, "tab_online", "Online search"},
    {UIText::tab_local, "tab_local", "Local image"},
    {UIText::grp_search, "grp_search", "Search"},
    {UIText::grp_result, "grp_result", "Results"},
    {UIText::grp_local, "grp_local", "Choose your image"},
    {UIText::lbl_source, "lbl_source", "Source:"},
    {UIText::lbl_artist, "lbl_artist", "Artist:"},
    {UIText::lbl_album, "lbl_album", "Album:"},
    {UIText::btn_search, "btn_search", "Search..."},
    {UIText::btn_more, "btn_more", "Search more..."},
    {UIText::item_name, "item_name", "Name"},
    {UIText::item_file, "item_file", "Filename"},
    {UIText::lbl_image, "lbl_image", "Selected image:"},
    {UIText::lbl_wait, "lbl_wait", "Please wait while connecting..."},
    {UIText::btn_conError, "btn_conError", "Close"},
    {UIText::lbl_conError, "lbl_conError", "Connection error!"},
    {UIText::cbx_sameFolder, "cbx_sameFolder", "Image(s) and Mp3-files are in the same folder"},
    {UIText::image_size, "image_size", "Size"},
    {UIText::cbx_proxy, "cbx_proxy", "Use proxy server"},
    {UIText::lbl_proxySettings, "lbl_proxySettings", "Proxy settings:"},
    {UIText::lbl_server, "lbl_server", "Serveraddress:"},
    {UIText::lbl_port, "lbl_port", "Port:"},
    {UIText::lbl_user, "lbl_user", "Username:"},
    {UIText::lbl_password, "lbl_password", "Password:"},
    {UIText::btn_cancel, "btn_cancel", "Cancel"},
    {UIText::btn_save, "btn_save", "Save"},
    {UIText::msg_error, "msg_error", "Please type in a valid Port!"},
    {UIText::msg_resize, "msg_resize", "Please type in a valid width and height!"},
    {UIText::max_height, "max_height", "Maximum height:"},
    {UIText::max_width, "max_width", "Maximum width:"},
    {UIText::jpg_quali, "jpg_quali", "Jpeg-Quality:"},
    {UIText::lbl_resize, "lbl_resize", "Resize images"},
    {UIText::langchoose, "langchoose", "Choose your language..."},
    {UIText::grp_filelist, "grp_filelist", "Filelist"},
    {UIText::fileadd, "fileadd", "Add files..."},
    {UIText::filedel, "filedel", "Del files"},
    {UIText::fileclear, "fileclear", "Clear list"},
    {UIText::filepicsdel, "filepicsdel", "Delete all pics in these mp3s"},
    {UIText::status1, "status1", "Waiting..."},
    {UIText::status2, "status2", "Finished"},
    {UIText::msg_finish, "msg_finish", "Processing finished!"},
    {UIText::StartWork, "StartWork", "Start"},
    {UIText::CloseProg, "CloseProg", "Close"},
    {UIText::StopWork, "StopWork", "Stop"},
    {UIText::status3, "status3", "Failed"},
    {UIText::btn_stopSearch, "btn_stopSearch", "Cancel"},
    {UIText::lbl_type, "lbl_type", "Picture type:"},
    {UIText::cover_none, "cover_none", "none"},
    {UIText::menu_saveCover, "menu_saveCover", "Save cover as..."},
    {UIText::menu_showCover, "menu_showCover", "Show cover"},
    {UIText::msg_replace, "msg_replace", "%1 exists already. Replace it?"},
    {UIText::prg_files, "prg_files", "Files processed"},
    {UIText::tab_library, "tab_library", "Library"},
    {UIText::lib_folder, "lib_folder", "Music folder:"},
    {UIText::lib_choose, "lib_choose", "Choose..."},
    {UIText::lib_scan, "lib_scan", "Scan"},
    {UIText::lib_findCovers, "lib_findCovers", "Find covers"},
    {UIText::lib_apply, "lib_apply", "Apply"},
    {UIText::lib_undo, "lib_undo", "Undo last run"},
    {UIText::lib_undoRun, "lib_undoRun", "Undo last run (%1: %2 albums, %3 files)"},
    {UIText::lib_undoFiles, "lib_undoFiles", "Undo last run (%1: %2 files)"},
    {UIText::lib_show, "lib_show", "Show:"},
    {UIText::lib_allButOk, "lib_allButOk", "All but ok"},
    {UIText::lib_all, "lib_all", "All"},
    {UIText::lib_count, "lib_count", "%1 albums, %2 files"},
    {UIText::lib_cover, "lib_cover", "Cover"},
    {UIText::lib_artist, "lib_artist", "Artist"},
    {UIText::lib_album, "lib_album", "Album"},
    {UIText::lib_files, "lib_files", "Files"},
    {UIText::lib_state, "lib_state", "State"},
    {UIText::lib_action, "lib_action", "Proposed"},
    {UIText::state_ok, "state_ok", "ok"},
    {UIText::state_missing, "state_missing", "missing"},
    {UIText::state_partial, "state_partial", "partial"},
    {UIText::state_differs, "state_differs", "differs"},
    {UIText::state_small, "state_small", "small"},
    {UIText::state_notPlayerSafe, "state_notPlayerSafe", "not player-safe"},
    {UIText::state_folderOnly, "state_folderOnly", "folder only"},
    {UIText::act_unsure, "act_unsure", "unsure"},
    {UIText::act_skip, "act_skip", "nothing to do"},
    {UIText::act_done, "act_done", "done"},
    {UIText::lib_candidates, "lib_candidates", "Candidates"},
    {UIText::lib_undone, "lib_undone", "%1 files put back, %2 left as they are, %3 failed."},
    {UIText::lib_applied, "lib_applied", "%1 files written, %2 failed."},
    {UIText::cbx_playerSafe, "cbx_playerSafe", "Player-safe covers"},
    {UIText::cbx_onlyMissing, "cbx_onlyMissing", "Only files without a cover"},
    {UIText::status4, "status4", "Skipped"},
});

// Each row sits at the position of its own name, so Text(id) can index the table, and the last
// name has the last row.
static_assert([] {
    for (size_t i = 0; i < kUITextDefaults.size(); ++i)
        if (static_cast<size_t>(kUITextDefaults[i].Id) != i) return false;
    return true;
}());
static_assert(static_cast<size_t>(UIText::status4) + 1 == kUITextDefaults.size());

// The language that is built in and always stands first in the language list.
inline constexpr std::string_view kBuiltInLanguage = "English";

// The language a user's locale asks for: the first of LC_ALL, LC_MESSAGES and LANG that is set
// decides; "Deutsch" for de..., "Français" for fr..., English for everything else.
std::string LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang);
// The same for this process's environment.
std::string LanguageOfLocale();

// The running program's language folders (see ThisProgramsPlaces): lang/ beside a portable
// copy; the user's own folder, then the installation's, for an installed one.
std::vector<std::filesystem::path> DefaultLanguageFolders();

// The language list: "English" first, then the name of every "*.lng" file in the folders
// (without the extension) but English.lng, sorted without regard to ASCII case so that a
// stored index names the same language from run to run. Names that differ only in ASCII case
// are one language, spelt as in the earliest folder. Creates the first folder when missing.
std::vector<std::string> ListLanguages(const std::vector<std::filesystem::path>& folders);

class Language {
public:
    // Starts with the built-in English texts. A file in an earlier folder wins over one of the
    // same name in a later folder.
    explicit Language(std::vector<std::filesystem::path> folders = DefaultLanguageFolders());

    // Replaces all texts from <name>.lng, or from English.lng when no folder holds that file;
    // every key the file does not hold keeps its built-in default. The messages come from the
    // same file. Never fails.
    void LoadLanguage(std::string_view name);

    const std::string& Text(UIText id) const { return texts_[static_cast<size_t>(id)]; }
    // The messages of the language, one per row of kMessageDefaults (see UseMessageTexts).
    const std::vector<std::string>& MessageTexts() const { return messages_; }
    const std::vector<std::filesystem::path>& Folders() const { return folders_; }

private:
    std::vector<std::filesystem::path> folders_;
    std::array<std::string, kUITextDefaults.size()> texts_;
    std::vector<std::string> messages_;
};

}  // namespace sleevit
