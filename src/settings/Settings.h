#pragma once
// The user's choices from one run to the next, kept in an INI file.
// The main window loads the record once when it is created and saves it once at close.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "imaging/PlayerSafePicture.h"
#include "search/CoverSearchConfig.h"
#include "search/StoreList.h"
#include "settings/PasswordProtection.h"

namespace sleevit {

// One field per key of the settings file, named after its key, holding its default until loaded.
struct SettingsRecord {
    // [General]
    int32_t frmLeft = -1;
    int32_t frmTop = -1;
    // The window's size; below its drawn size (as with -1) it opens at that size.
    int32_t frmWidth = -1;
    int32_t frmHeight = -1;
    // -1 until a language was chosen: the window then follows the locale (LanguageOfLocale).
    int32_t LangIndex = -1;
    std::string prevDirectory;
    // The collection the library tab scans last.
    std::string LibraryFolder;
    bool sameFolder = false;
    // The entry of the picture type list; a new user starts on the front cover (entry 1, type 3),
    // which every player shows, where several ignore type 0.
    int32_t TypeIndex = 1;
    // [Online]
    // The entry of the store list; a new user starts on a source that needs no account.
    int32_t AmazonIndex = kDefaultStoreListEntry;
    // Only read; it changes by editing the file.
    std::string AccessKeyId = "Q4ZNVW7TXHD2PLMF5EJA";
    // Base addresses that replace the built-in ones of the cover sources, by their keys (Store0 to
    // Store5, MusicBrainz, CoverArtArchive, Deezer, ITunes; see Sources.h), such as
    // "http://127.0.0.1:8080"; a key missing keeps the built-in one. Only read, like AccessKeyId.
    AddressMap Addresses;
    // The country of the iTunes store searched. Only read.
    std::string ITunesCountry{kDefaultITunesCountry};
    // [Proxy]
    bool ProxyEnabled = false;
    std::string Server;
    std::string Port;
    std::string User;
    // In clear, in memory only; the file holds it protected under ProtectedPassword.
    std::string Password;
    // [Imageoptions]
    bool EnableScale = false;
    int32_t ResizeWidth = 500;
    int32_t ResizeHeight = 500;
    int32_t JpegQuality = 70;
    // [Journal]: journals older than this many days, and the oldest beyond this many megabytes in
    // all, are removed when a run starts; 0 sets no limit.
    int32_t KeepDays = 30;
    int32_t MaxMegabytes = 1024;
    // Embed chosen pictures player-safe, within these limits (a limit below 1 counts as its default).
    bool PlayerSafe = false;
    int32_t MaxEdge = 1000;
    int32_t MaxBytes = 500'000;

    bool operator==(const SettingsRecord&) const = default;
};

// The running program's settings file: its own path with the extension ".ini" (appended when it
// has none) for a portable copy, that file name in the user's configuration folder for an
// installed one (see ChooseFileLayout); empty when neither can be known.
std::filesystem::path DefaultSettingsPath();

// What the cover search takes from the settings: the service addresses, the access key and the
// quality of covers converted to JPEG; the covers go into `tempFolder`.
CoverSearchConfig CoverSearchSettings(const SettingsRecord& settings,
                                      const std::filesystem::path& tempFolder);

// The proxy the settings turn on; nothing when it is off or has no server or port. Raises
// std::runtime_error when the port is no number.
std::optional<ProxySettings> ProxyOf(const SettingsRecord& settings);

// The player-safe limits the settings give, re-encoding from JpegQuality.
PlayerSafeLimits PlayerSafeSettings(const SettingsRecord& settings);

class SettingsFile {
public:
    // The running program's settings file, with the password key in the user's configuration folder.
    SettingsFile();
    // Another settings file and password key file, for tests and tools.
    SettingsFile(std::filesystem::path iniPath, std::filesystem::path keyFilePath);

    // Every key of the file, or its default when the file, section or key is missing or a
    // number is no number. Never fails.
    SettingsRecord LoadSettings() const;
    // Writes every value but AccessKeyId and the service addresses; other lines of the file stay.
    // A failing write is ignored and leaves the file as it was.
    void SaveSettings(const SettingsRecord& settings) const;
    // When the settings file is a link to a file not yet made, makes that file, so that the
    // settings can be saved through the link. Why it could not, for the user to read once; empty
    // when there was nothing to make or it was made.
    std::string CreateLinkedFile() const;

    const std::filesystem::path& Path() const { return iniPath_; }

private:
    std::filesystem::path iniPath_;
    PasswordProtection protection_;
};

}  // namespace sleevit
