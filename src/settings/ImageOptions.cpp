// The [Imageoptions] section of the settings file (see Settings.h).
#include "settings/IniFile.h"
#include "settings/Settings.h"

namespace sleevit {
namespace {

constexpr std::string_view kImageoptions = "Imageoptions";

}  // namespace

// Overwrites all seven fields: a key the file lacks puts the default there, not what `settings`
// held before. Numbers are stored as read, without a range check here.
void ReadImageOptions(const IniFile& file, SettingsRecord& settings) {
    const SettingsRecord defaults;
    // Booleans are read as integers, so any number but 0 turns the option on, while a word such as
    // "yes" is no number and gives the default.
    settings.EnableScale = file.ReadBool(kImageoptions, "EnableScale", defaults.EnableScale);
    settings.ResizeWidth = file.ReadInteger(kImageoptions, "ResizeWidth", defaults.ResizeWidth);
    settings.ResizeHeight = file.ReadInteger(kImageoptions, "ResizeHeight", defaults.ResizeHeight);
    settings.JpegQuality = file.ReadInteger(kImageoptions, "JpegQuality", defaults.JpegQuality);
    settings.PlayerSafe = file.ReadBool(kImageoptions, "PlayerSafe", defaults.PlayerSafe);
    settings.MaxEdge = file.ReadInteger(kImageoptions, "MaxEdge", defaults.MaxEdge);
    settings.MaxBytes = file.ReadInteger(kImageoptions, "MaxBytes", defaults.MaxBytes);
}

// Changes only the text `file` holds in memory; the disk sees it once UpdateFile is called. The
// key names must match those in ReadImageOptions, or a saved value is not found again.
void WriteImageOptions(IniFile& file, const SettingsRecord& settings) {
    file.WriteBool(kImageoptions, "EnableScale", settings.EnableScale);
    file.WriteInteger(kImageoptions, "ResizeWidth", settings.ResizeWidth);
    file.WriteInteger(kImageoptions, "ResizeHeight", settings.ResizeHeight);
    file.WriteInteger(kImageoptions, "JpegQuality", settings.JpegQuality);
    file.WriteBool(kImageoptions, "PlayerSafe", settings.PlayerSafe);
    file.WriteInteger(kImageoptions, "MaxEdge", settings.MaxEdge);
    file.WriteInteger(kImageoptions, "MaxBytes", settings.MaxBytes);
}

PlayerSafeLimits PlayerSafeSettings(const SettingsRecord& settings) {
    const SettingsRecord defaults;
    // Zero or a negative limit falls back to the default, so a MaxEdge of 0 or -5 is replaced
    // while 1 is kept. JpegQuality passes through as it stands.
    return {settings.MaxEdge > 0 ? settings.MaxEdge : defaults.MaxEdge,
            settings.MaxBytes > 0 ? settings.MaxBytes : defaults.MaxBytes, settings.JpegQuality};
}

}  // namespace sleevit
