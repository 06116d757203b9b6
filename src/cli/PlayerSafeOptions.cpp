/*
 * Adds the limit options to a command and works out the limits that hold: the settings come first
 * and each option given on the command line overrides its own value. LoadCliSettings must run
 * before LimitsOf, which needs its record.
 */
#include "cli/PlayerSafeOptions.h"

#include "settings/PasswordProtection.h"

namespace sleevit::cli {

void AddLimitOptions(CLI::App& command, LimitOptions& options, const std::string& qualityHelp) {
    command
        .add_option("--max-edge", options.maxEdge,
                    "Longest side of a player-safe picture in pixels (default 1000)")
        ->check(CLI::PositiveNumber);
    command
        .add_option("--max-bytes", options.maxBytes, "Largest player-safe picture in bytes (default 500000)")
        ->check(CLI::PositiveNumber);
    // Commands that encode nothing pass an empty help text and get no --quality, so
    // options.quality stays unset.
    if (!qualityHelp.empty())
        command.add_option("--quality", options.quality, qualityHelp)->check(CLI::Range(1, 100));
    command.add_option("--settings", options.settingsPath,
                       "Settings file (default: the program's own, see the manual page)");
}

SettingsRecord LoadCliSettings(const LimitOptions& options) {
    if (options.settingsPath.empty()) return SettingsFile().LoadSettings();
    return SettingsFile(options.settingsPath, DefaultKeyFilePath()).LoadSettings();
}

PlayerSafeLimits LimitsOf(const LimitOptions& options, const SettingsRecord& settings) {
    PlayerSafeLimits limits = PlayerSafeSettings(settings);
    // Each limit is replaced on its own: --max-edge 800 alone changes MaxEdge and leaves MaxBytes
    // and Quality as the settings have them.
    if (options.maxEdge) limits.MaxEdge = *options.maxEdge;
    if (options.maxBytes) limits.MaxBytes = *options.maxBytes;
    if (options.quality) limits.Quality = *options.quality;
    return limits;
}

}  // namespace sleevit::cli
