/*
 * Carries the settings between a SettingsRecord and the INI file, and derives from the record what
 * the cover search, the proxy and the player-safe limits need. LoadSettings and SaveSettings must
 * agree on section and key for each setting they share, or a saved value is not found on the next
 * run. The journal limits, the access key id, the source addresses and the iTunes country are only
 * read here; a save leaves their lines in the file as they are. The password passes through
 * PasswordProtection in both directions.
 */
#include "settings/Settings.h"

#include <stdexcept>

#include "platform/AppPaths.h"
#include "platform/Errors.h"
#include "platform/Messages.h"
#include "platform/StrToInt.h"
#include "platform/Text.h"
#include "settings/IniFile.h"

namespace sleevit {

namespace {

// Section names used by both loading and saving. After a change here, values stored under the old
// name are no longer found and the defaults apply.
constexpr std::string_view kGeneral = "General";
constexpr std::string_view kOnline = "Online";
constexpr std::string_view kProxy = "Proxy";
constexpr std::string_view kImageoptions = "Imageoptions";
constexpr std::string_view kJournal = "Journal";

}  // namespace

std::filesystem::path DefaultSettingsPath() { return ThisProgramsPlaces().SettingsFile; }

// Copies values without checking them; the temporary folder comes from the caller, as LoadSettings
// reads none from the file.
CoverSearchConfig CoverSearchSettings(const SettingsRecord& settings,
                                      const std::filesystem::path& tempFolder) {
    CoverSearchConfig config;
    config.Addresses = settings.Addresses;
    config.AccessKeyId = settings.AccessKeyId;
    config.ITunesCountry = settings.ITunesCountry;
    config.TempFolder = tempFolder;
    config.JpegQuality = settings.JpegQuality;
    return config;
}

// Has three outcomes: nothing when no proxy is to be used, the proxy when the settings are
// complete, and an exception when the port is text such as "abc". Callers must be ready for the
// exception.
std::optional<ProxySettings> ProxyOf(const SettingsRecord& settings) {
    // A proxy that is switched on but lacks a server or port counts as none, so an empty port
    // never reaches the number check below.
    if (!settings.ProxyEnabled || settings.Server.empty() || settings.Port.empty()) return std::nullopt;
    const auto port = TryStrToInt(settings.Port);
    if (!port)
        throw std::runtime_error("the proxy port \"" + ReadablePath(settings.Port) +
                                 "\" of the settings is no number");
    return ProxySettings{settings.Server, *port, settings.User, settings.Password};
}

// Each limit is judged on its own: with MaxEdge 0 and MaxBytes 500000, the edge falls back to its
// default and the 500000 stays.
PlayerSafeLimits PlayerSafeSettings(const SettingsRecord& settings) {
    const SettingsRecord defaults;
    return {settings.MaxEdge > 0 ? settings.MaxEdge : defaults.MaxEdge,
            settings.MaxBytes > 0 ? settings.MaxBytes : defaults.MaxBytes, settings.JpegQuality};
}

SettingsFile::SettingsFile() : SettingsFile(DefaultSettingsPath(), DefaultKeyFilePath()) {}

SettingsFile::SettingsFile(std::filesystem::path iniPath, std::filesystem::path keyFilePath)
    : iniPath_(std::move(iniPath)), protection_(std::move(keyFilePath)) {}

std::string SettingsFile::CreateLinkedFile() const {
    // The qualifier is needed: inside the class, the plain name would find this member, which
    // takes no path.
    const auto linked = sleevit::CreateLinkedFile(iniPath_);
    // An empty text means there is nothing to report: either the path is no link to a missing
    // file, or that file has now been made. SaveSettings does not call this itself, so it has to
    // run before a save through such a link.
    if (!linked || !linked->Cause) return {};
    return WithCause(Format(Msg::err_settings_link,
                            {ReadablePath(iniPath_.string()), ReadablePath(linked->Target.string())}),
                     linked->Cause);
}

SettingsRecord SettingsFile::LoadSettings() const {
    const IniFile file(iniPath_);
    // A fresh record supplies the fallbacks, so the default values are kept in SettingsRecord
    // alone. Each key falls back by itself; one bad number does not affect the others.
    const SettingsRecord defaults;
    SettingsRecord settings;
    settings.frmLeft = file.ReadInteger(kGeneral, "frmLeft", defaults.frmLeft);
    settings.frmTop = file.ReadInteger(kGeneral, "frmTop", defaults.frmTop);
    settings.frmWidth = file.ReadInteger(kGeneral, "frmWidth", defaults.frmWidth);
    settings.frmHeight = file.ReadInteger(kGeneral, "frmHeight", defaults.frmHeight);
    settings.LangIndex = file.ReadInteger(kGeneral, "LangIndex", defaults.LangIndex);
    settings.prevDirectory = file.ReadText(kGeneral, "prevDirectory", defaults.prevDirectory);
    settings.LibraryFolder = file.ReadText(kGeneral, "LibraryFolder", defaults.LibraryFolder);
    settings.sameFolder = file.ReadBool(kGeneral, "sameFolder", defaults.sameFolder);
    settings.AmazonIndex = file.ReadInteger(kOnline, "AmazonIndex", defaults.AmazonIndex);
    settings.TypeIndex = file.ReadInteger(kGeneral, "TypeIndex", defaults.TypeIndex);
    settings.ProxyEnabled = file.ReadBool(kProxy, "ProxyEnabled", defaults.ProxyEnabled);
    settings.Server = file.ReadText(kProxy, "Server", defaults.Server);
    settings.Port = file.ReadText(kProxy, "Port", defaults.Port);
    settings.User = file.ReadText(kProxy, "User", defaults.User);
    // A protected value that cannot be opened (another user, another key) counts as missing.
    // It is read whole: it is this program's own encoding, longer than the password it holds.
    const auto unprotected = protection_.Unprotect(file.ReadRaw(kProxy, "ProtectedPassword").value_or(""));
    // A clear "Password" entry is used only when no protected value opens. One typed into the file
    // by hand is thus accepted, and the next save protects it and empties the clear entry.
    settings.Password = unprotected ? *unprotected : file.ReadText(kProxy, "Password", defaults.Password);
    settings.EnableScale = file.ReadBool(kImageoptions, "EnableScale", defaults.EnableScale);
    settings.ResizeWidth = file.ReadInteger(kImageoptions, "ResizeWidth", defaults.ResizeWidth);
    settings.ResizeHeight = file.ReadInteger(kImageoptions, "ResizeHeight", defaults.ResizeHeight);
    settings.JpegQuality = file.ReadInteger(kImageoptions, "JpegQuality", defaults.JpegQuality);
    // SaveSettings does not write the two journal values, so they change only when the file itself
    // is edited.
    settings.KeepDays = file.ReadInteger(kJournal, "KeepDays", defaults.KeepDays);
    settings.MaxMegabytes = file.ReadInteger(kJournal, "MaxMegabytes", defaults.MaxMegabytes);
    settings.PlayerSafe = file.ReadBool(kImageoptions, "PlayerSafe", defaults.PlayerSafe);
    settings.MaxEdge = file.ReadInteger(kImageoptions, "MaxEdge", defaults.MaxEdge);
    settings.MaxBytes = file.ReadInteger(kImageoptions, "MaxBytes", defaults.MaxBytes);
    settings.AccessKeyId = file.ReadText(kOnline, "AccessKeyId", defaults.AccessKeyId);
    // The keys come from the table of sources, so an address under a key that is not in the table
    // is ignored.
    for (const SourceEntry& source : kSources) {
        for (const SourceAddress& address : source.Addresses) {
            std::string value = file.ReadText(kOnline, address.Key, "");
            // An empty value counts as not set, so the map holds only addresses that the file
            // really gives. If two sources share a key, emplace keeps the first entry.
            if (!value.empty()) settings.Addresses.emplace(address.Key, std::move(value));
        }
    }
    settings.ITunesCountry = file.ReadText(kOnline, "ITunesCountry", defaults.ITunesCountry);
    return settings;
}

void SettingsFile::SaveSettings(const SettingsRecord& settings) const {
    // Reads the file again instead of reusing what was loaded, so that keys not written below keep
    // what the file holds now, including edits made since the start.
    IniFile file(iniPath_);
    // A file that exists but could not be read is left alone rather than replaced by our keys alone.
    if (!file.Readable()) return;
    // These writes change only the text in memory; the disk is not touched until UpdateFile at the
    // end.
    file.WriteInteger(kGeneral, "LangIndex", settings.LangIndex);
    file.WriteInteger(kGeneral, "frmLeft", settings.frmLeft);
    file.WriteInteger(kGeneral, "frmTop", settings.frmTop);
    file.WriteInteger(kGeneral, "frmWidth", settings.frmWidth);
    file.WriteInteger(kGeneral, "frmHeight", settings.frmHeight);
    file.WriteText(kGeneral, "prevDirectory", settings.prevDirectory);
    file.WriteText(kGeneral, "LibraryFolder", settings.LibraryFolder);
    file.WriteBool(kGeneral, "sameFolder", settings.sameFolder);
    file.WriteInteger(kOnline, "AmazonIndex", settings.AmazonIndex);
    file.WriteInteger(kGeneral, "TypeIndex", settings.TypeIndex);
    file.WriteBool(kProxy, "ProxyEnabled", settings.ProxyEnabled);
    file.WriteText(kProxy, "Server", settings.Server);
    file.WriteText(kProxy, "Port", settings.Port);
    file.WriteText(kProxy, "User", settings.User);
    // Never in clear: when the password cannot be protected, no password is stored at all.
    const auto protectedPassword =
        settings.Password.empty() ? std::string() : protection_.Protect(settings.Password).value_or("");
    // Written even when empty. If the old value stayed after the user cleared the password,
    // LoadSettings would open it and bring the password back. The nonce is random, so this value
    // differs from save to save even for the same password.
    file.WriteText(kProxy, "ProtectedPassword", protectedPassword);
    // Removes a clear password left in the file, which LoadSettings would otherwise fall back to
    // once the protected value is empty.
    file.WriteText(kProxy, "Password", "");
    file.WriteBool(kImageoptions, "EnableScale", settings.EnableScale);
    file.WriteInteger(kImageoptions, "ResizeWidth", settings.ResizeWidth);
    file.WriteInteger(kImageoptions, "ResizeHeight", settings.ResizeHeight);
    file.WriteInteger(kImageoptions, "JpegQuality", settings.JpegQuality);
    file.WriteBool(kImageoptions, "PlayerSafe", settings.PlayerSafe);
    // Both limits are stored as the record holds them: a 0 stays 0 in the file, and
    // PlayerSafeSettings puts in the default when the limits are used.
    file.WriteInteger(kImageoptions, "MaxEdge", settings.MaxEdge);
    file.WriteInteger(kImageoptions, "MaxBytes", settings.MaxBytes);
    // A failed write leaves the old file whole; the next run reads it (or the defaults).
    file.UpdateFile();
}

}  // namespace sleevit
