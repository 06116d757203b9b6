#pragma once
// The [Imageoptions] section of a settings file on its own, for sleevit-cli, which takes only
// the player-safe limits from its settings and links no cover search.
#include "imaging/PlayerSafePicture.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"

namespace sleevit {

inline constexpr std::string_view kImageoptions = "Imageoptions";

// Each key of the section into `settings`, or its default when missing or no number.
void ReadImageOptions(const IniFile& file, SettingsRecord& settings);
void WriteImageOptions(IniFile& file, const SettingsRecord& settings);

// The player-safe limits the settings give, re-encoding from JpegQuality.
PlayerSafeLimits PlayerSafeSettings(const SettingsRecord& settings);

}  // namespace sleevit
